#ifndef VANTREL_SEQUENCES_ALPHABET_H
#define VANTREL_SEQUENCES_ALPHABET_H

#include <string>

// Maps the characters of an alignment file to small integer codes and back,
// and tells which model states an observed code is compatible with.
//
// Codes shared by every alphabet: -1 is a gap and -3 is the character "."
// (missing data). The code of a completely unknown character is given by
// unknown(). Codes 0 .. size()-1 are the model's states; codes above them
// are ambiguity codes that stand for sets of states.
class alphabet {
public:
  // 1 if the observed code charInSeq allows the state charToCheck
  // (0 <= charToCheck < size()), else 0.
  virtual int relations(int charInSeq, int charToCheck) const = 0;
  // The code of the character text[pos].
  virtual int fromChar(const std::string& text, int pos) const = 0;
  // The one-character text of a code.
  virtual std::string fromInt(int code) const = 0;
  // The number of model states.
  virtual int size() const = 0;
  virtual ~alphabet() = default;
  // The code of a completely unknown character.
  virtual int unknown() const = 0;
  // A new, independent copy owned by the caller.
  virtual alphabet* clone() const = 0;
  // The number of text characters per code.
  virtual int stringSize() const = 0;

  static constexpr int gapCode = -1;
  static constexpr int dotCode = -3;

protected:
  alphabet() = default;
  alphabet(const alphabet&) = default;
  alphabet& operator=(const alphabet&) = default;
};

#endif
