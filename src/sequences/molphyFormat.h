#ifndef VANTREL_SEQUENCES_MOLPHYFORMAT_H
#define VANTREL_SEQUENCES_MOLPHYFORMAT_H

#include <istream>
#include <string>

#include "sequences/alphabet.h"
#include "sequences/sequenceContainer1G.h"

// The molphy alignment format:
//
//   3 20            number of sequences, sequence length
//   Alpha           a name line (the whole line, blanks included)
//   ACDEFGHIKL      whole lines are taken as sequence text until the
//   MNPQRSTVWY      declared length is reached
//   Beta
//   ...
//
// Records get the ids 0, 1, 2, ... in file order; empty lines between
// records are passed over. The file must hold as many records as its header
// declares, each at least the declared length long.
class molphyFormat {
public:
  molphyFormat() = delete;

  static sequenceContainer1G read(std::istream& in, const alphabet* alph);
  // The same; messages name the file as source. A sequence name that holds a
  // control character stops the program with its line.
  static sequenceContainer1G read(std::istream& in, const alphabet* alph, const std::string& source);
};

#endif
