#ifndef VANTREL_SEQUENCES_SEQUENCE_H
#define VANTREL_SEQUENCES_SEQUENCE_H

#include <cassert>
#include <string>

#include "common/definitions.h"
#include "sequences/alphabet.h"

// A named list of alphabet codes, one per alignment column. The alphabet is
// an observer: it belongs to whoever reads or builds the data and must
// outlive the sequence. The remark holds the comment lines of a mase record
// and is empty otherwise.
class sequence {
public:
  // An empty sequence with no alphabet, empty name and remark, id 0.
  sequence() = default;
  // Converts text to codes with alph->fromChar, one code every
  // alph->stringSize() characters; a character the alphabet refuses stops
  // the program with the alphabet's message.
  sequence(const std::string& text, const std::string& name, const std::string& remark, int id,
           const alphabet* alph);
  // A sequence of ready-made codes.
  sequence(const Vint& codes, const std::string& name, const std::string& remark, int id, const alphabet* alph);
  virtual ~sequence() = default;
  sequence(const sequence&) = default;
  sequence& operator=(const sequence&) = default;
  sequence(sequence&&) = default;
  sequence& operator=(sequence&&) = default;

  const std::string& name() const { return _name; }
  const std::string& remark() const { return _remark; }
  int id() const { return _id; }
  const alphabet* getAlphabet() const { return _alphabet; }
  int seqLen() const { return static_cast<int>(_vec.size()); }

  // The code at pos. Checked by assertion only: the likelihood reads codes
  // here in its innermost loops.
  int operator[](int pos) const {
    assert(pos >= 0 && pos < seqLen());
    return _vec[static_cast<std::size_t>(pos)];
  }
  int& operator[](int pos) {
    assert(pos >= 0 && pos < seqLen());
    return _vec[static_cast<std::size_t>(pos)];
  }

  // The alphabet's text of every code, concatenated (gaps come back as "_").
  std::string toString() const;
  // The alphabet's text of the code at pos; a position outside the
  // sequence stops the program.
  std::string toString(int pos) const;

  void setName(const std::string& name) { _name = name; }
  void setRemark(const std::string& remark) { _remark = remark; }
  void setId(int id) { _id = id; }
  void setAlphabet(const alphabet* alph) { _alphabet = alph; }
  // Makes the sequence length codes long; new positions get fillCode.
  void resize(int length, int fillCode = -2);
  // Appends the codes of other (its name, remark and id are not used).
  sequence& operator+=(const sequence& other);

private:
  Vint _vec;
  const alphabet* _alphabet = nullptr;
  std::string _remark;
  std::string _name;
  int _id = 0;
};

#endif
