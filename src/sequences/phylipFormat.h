#ifndef VANTREL_SEQUENCES_PHYLIPFORMAT_H
#define VANTREL_SEQUENCES_PHYLIPFORMAT_H

#include <istream>
#include <string>

#include "sequences/alphabet.h"
#include "sequences/sequenceContainer1G.h"

// The phylip alignment format, sequential (one line per sequence) or
// interleaved, with names separated from the residues by a blank:
//
//   3 20            number of sequences n, sequence length L
//   Alpha ACDEFGHIKL     first block: a name and residues per line
//   Beta  ACDEFGHIKL
//   Gamma ACDEFGHIKL
//   MNPQRSTVWY           later blocks: residues only; the k-th non-empty
//   MNPQRSTVWY           line after the header belongs to sequence k mod n
//   MNPQRSTVWY
//
// Blanks inside residue lines are dropped, empty lines are passed over, and
// lines for a sequence that already holds L residues are passed over. The
// file must hold n sequences of L residues.
class phylipFormat {
public:
  phylipFormat() = delete;

  static sequenceContainer1G read(std::istream& in, const alphabet* alph);
  // The same; messages name the file as source. A sequence name that holds a
  // control character stops the program with its line.
  static sequenceContainer1G read(std::istream& in, const alphabet* alph, const std::string& source);
};

#endif
