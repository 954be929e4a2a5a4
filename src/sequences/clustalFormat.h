#ifndef VANTREL_SEQUENCES_CLUSTALFORMAT_H
#define VANTREL_SEQUENCES_CLUSTALFORMAT_H

#include <istream>
#include <string>

#include "sequences/alphabet.h"
#include "sequences/sequenceContainer1G.h"

// The clustal alignment format: a first line beginning with the word
// "clustal" (any case), then blocks of lines "name  residues". The residues of
// every line with a given name are appended to that sequence, so blocks may
// come in any order. Empty lines and lines beginning with a blank (the
// conservation lines) are passed over. Digits are residues too: a file with
// residue counts at the line ends is refused by the alphabet. Sequences get
// the ids 0, 1, 2, ... in order of first appearance.
class clustalFormat {
public:
  clustalFormat() = delete;

  static sequenceContainer1G read(std::istream& in, const alphabet* alph);
  // The same; messages name the file as source. A sequence name that holds a
  // control character stops the program with its line.
  static sequenceContainer1G read(std::istream& in, const alphabet* alph, const std::string& source);
};

#endif
