#ifndef VANTREL_SEQUENCES_AMINO_H
#define VANTREL_SEQUENCES_AMINO_H

#include <string>

#include "common/definitions.h"
#include "sequences/alphabet.h"

// The 20 amino acids, in the order of the substitution matrices:
//
//   code  0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16 17 18 19
//         A  R  N  D  C  Q  E  G  H  I  L  K  M  F  P  S  T  W  Y  V
//
// Observed codes beyond the states: 20 B (D or N), 21 Z (E or Q), -1 gap
// ("-" or "_", written "_"), -2 unknown ("?", "*", "X", written "*"), -3 the
// character "." (missing data, written "."). Letters are read in either case.
class amino : public alphabet {
public:
  amino();

  // Compatibility of an observed code with a state. The unknown code and "."
  // allow every state, B allows N and D, Z allows Q and E. A gap stops the
  // program: gaps must be turned into the unknown code first.
  int relations(int charInSeq, int charToCheck) const override;
  int fromChar(const std::string& text, int pos) const override;
  int fromChar(char c) const;
  std::string fromInt(int code) const override;
  int size() const override { return 20; }
  int unknown() const override { return -2; }
  amino* clone() const override { return new amino(*this); }
  int stringSize() const override { return 1; }

private:
  // 24 rows, one per observed code from -2 to 21 (row = code + 2), by the
  // 20 states. The gap row is all 0 and never read.
  VVint _relation;
};

#endif
