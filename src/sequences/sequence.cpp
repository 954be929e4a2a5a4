/*
 * Converts text to alphabet codes on construction and back to text on request, storing only the
 * codes. Both directions go through the alphabet pointer, so a default-made sequence needs
 * setAlphabet before its text can be asked for.
 */
#include "sequences/sequence.h"

#include "common/errorMsg.h"

sequence::sequence(const std::string& text, const std::string& name, const std::string& remark, int id,
                   const alphabet* alph)
    : _alphabet(alph), _remark(remark), _name(name), _id(id) {
  assert(alph != nullptr);
  const int step = alph->stringSize();
  const int length = static_cast<int>(text.size());
  _vec.reserve(static_cast<std::size_t>(length / step));
  // The alphabet reads from pos onwards: with a step of 3, a text of 6 characters gives two codes,
  // from positions 0 and 3.
  for (int pos = 0; pos < length; pos += step) _vec.push_back(alph->fromChar(text, pos));
}

sequence::sequence(const Vint& codes, const std::string& name, const std::string& remark, int id,
                   const alphabet* alph)
    : _vec(codes), _alphabet(alph), _remark(remark), _name(name), _id(id) {}

std::string sequence::toString() const {
  assert(_alphabet != nullptr);
  std::string text;
  text.reserve(_vec.size() * static_cast<std::size_t>(_alphabet->stringSize()));
  for (const int code : _vec) text += _alphabet->fromInt(code);
  return text;
}

std::string sequence::toString(int pos) const {
  assert(_alphabet != nullptr);
  if (pos < 0 || pos >= seqLen()) {
    errorMsg::reportError("sequence::toString: position " + std::to_string(pos) + " is outside the sequence " +
                              _name + " of " + std::to_string(seqLen()) + " positions",
                          1);
  }
  return _alphabet->fromInt(_vec[static_cast<std::size_t>(pos)]);
}

void sequence::resize(int length, int fillCode) {
  assert(length >= 0);
  // A shorter length cuts codes off the end; the positions that remain keep their codes.
  _vec.resize(static_cast<std::size_t>(length), fillCode);
}

sequence& sequence::operator+=(const sequence& other) {
  // Codes are copied without translation, so they keep their meaning only if both sequences use
  // the same alphabet.
  _vec.insert(_vec.end(), other._vec.begin(), other._vec.end());
  return *this;
}
