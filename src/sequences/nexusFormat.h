#ifndef VANTREL_SEQUENCES_NEXUSFORMAT_H
#define VANTREL_SEQUENCES_NEXUSFORMAT_H

#include <istream>
#include <string>
#include <vector>

#include "sequences/alphabet.h"
#include "sequences/sequenceContainer1G.h"

class PublicNexusReader;

// The NEXUS alignment format: the one DATA or CHARACTERS block of a file
// (with its TAXA block, when the taxa are declared apart), interleaved or
// not, read with the NEXUS Class Library.
//
// The cells become the characters the project's alphabets read: a state
// stands for itself; the MATCHCHAR is resolved against the first taxon; a
// cell of the MISSING symbol becomes "?" (the unknown code) and one of the
// GAP symbol "-" (the gap code); an ambiguity or polymorphism {..} or (..)
// of nucleotides becomes its IUPAC code (N for all four), of amino acids B
// for {D N}, Z for {E Q} and X for any other set. Taxa get the ids 0, 1,
// 2, ... in the order of the matrix. A name is the taxon's NEXUS name with
// every blank written "_" (NEXUS reads "_" as a blank, so Homo_sapiens and
// 'Homo sapiens' are one name, given as Homo_sapiens as in the other formats).
class nexusFormat {
 public:
  nexusFormat() = delete;

  // The kind of data the FORMAT command declares.
  enum class declaredType { nucleotide, rna, amino };

  // A matrix as text rows, before any alphabet sees it.
  struct matrix {
    std::vector<std::string> names;
    std::vector<std::string> rows;
    declaredType type = declaredType::nucleotide;
    // The blocks of the file that were not read (MRBAYES, TREES, SETS, ...),
    // upper case, in the order of the file.
    std::vector<std::string> ignoredBlocks;
  };

  // Parses NEXUS text. Bad text, a file without or with more than one
  // character matrix, and a DATATYPE other than DNA, RNA, NUCLEOTIDE or
  // PROTEIN stop the program with a message that begins with source and,
  // where the library knows it, the line.
  static matrix parse(const std::string& text, const std::string& source);

  // Reads a whole NEXUS stream into sequences that point to alph.
  static sequenceContainer1G read(std::istream& in, const alphabet* alph);

 private:
  // The matrix of a reader that has read a file.
  static matrix extract(PublicNexusReader& reader, const std::string& source);
};

#endif
