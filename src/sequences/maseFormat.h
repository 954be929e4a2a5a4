#ifndef VANTREL_SEQUENCES_MASEFORMAT_H
#define VANTREL_SEQUENCES_MASEFORMAT_H

#include <istream>
#include <string>
#include <ostream>

#include "sequences/alphabet.h"
#include "sequences/sequenceContainer1G.h"

// The mase alignment format.
//
//   ;; general remark           lines beginning with ";;", anywhere
//   ;remark of record 1         one or more lines beginning with ";"
//   name of record 1            the whole line, blanks included
//   ACDEF GHIKL 10              sequence lines up to the next ";" line;
//   MNPQR                       digits and blanks are dropped
//
// Records get the ids 0, 1, 2, ... in file order.
class maseFormat {
public:
  maseFormat() = delete;

  // Reads a whole mase stream. The sequences point to alph.
  static sequenceContainer1G read(std::istream& in, const alphabet* alph);
  // The same; messages name the file as source. A sequence name that holds a
  // control character stops the program with its line.
  static sequenceContainer1G read(std::istream& in, const alphabet* alph, const std::string& source);
  // Writes the general remarks (";;" twice when there are none), then for
  // every sequence its remark (";" when empty), its name and its codes on one
  // line each.
  static void write(std::ostream& out, const sequenceContainer1G& sd);
};

#endif
