#ifndef VANTREL_SEQUENCES_FASTAFORMAT_H
#define VANTREL_SEQUENCES_FASTAFORMAT_H

#include <istream>
#include <string>

#include "sequences/alphabet.h"
#include "sequences/sequenceContainer1G.h"

// The fasta alignment format: a line ">name" (the name is everything after
// the ">", blanks included) followed by sequence lines up to the next ">"
// line; blanks in the sequence are dropped, empty lines are passed over.
// Records get the ids 0, 1, 2, ... in file order.
class fastaFormat {
public:
  fastaFormat() = delete;

  static sequenceContainer1G read(std::istream& in, const alphabet* alph);
  // The same; messages name the file as source. A sequence name that holds a
  // control character stops the program with its line.
  static sequenceContainer1G read(std::istream& in, const alphabet* alph, const std::string& source);
};

#endif
