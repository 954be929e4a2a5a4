#ifndef VANTREL_SEQUENCES_NUCLEOTIDE_H
#define VANTREL_SEQUENCES_NUCLEOTIDE_H

#include <string>

#include "common/definitions.h"
#include "sequences/alphabet.h"

// The four nucleotides A C G T (codes 0-3) and the IUPAC codes read from
// files, each with the set of states it stands for:
//
//   4 U  T          8 M  A C        12 D  A G T
//   5 R  A G        9 S  C G        13 H  A C T
//   6 Y  C T       10 W  A T        14 V  A C G
//   7 K  G T       11 B  C G T      15 N  A C G T  (also X, ?, *: unknown)
//
// U is RNA's T and relates to T, but is written back as U. -1 is a gap
// ("-" or "_", written "_") and -3 the character "." (missing data, related
// to every state and written "."). Letters are read in either case.
class nucleotide : public alphabet {
public:
  nucleotide();

  int relations(int charInSeq, int charToCheck) const override;
  int fromChar(const std::string& text, int pos) const override;
  int fromChar(char c) const;
  std::string fromInt(int code) const override;
  int size() const override { return 4; }
  int unknown() const override { return 15; }
  nucleotide* clone() const override { return new nucleotide(*this); }
  int stringSize() const override { return 1; }

private:
  // 4 rows (states A, C, G, T) by 16 columns (observed codes 0-15).
  VVint _relation;
};

#endif
