#ifndef VANTREL_SEQUENCES_DATATYPEDETECTOR_H
#define VANTREL_SEQUENCES_DATATYPEDETECTOR_H

#include <cstddef>
#include <string>
#include <vector>

#include "sequences/alignmentFormat.h"

// Tells nucleotides from amino acids by the residues of an alignment.
//
// Gaps ("-", "_"), missing data ("." "?" "*") and X (unknown in both
// alphabets) say nothing. The residues A C G T U N are the nucleotide
// letters; R Y K M S W B D H V are nucleotide ambiguity codes and amino
// acids alike; E F I L P Q Z are amino acids only; U is a nucleotide only
// (RNA); J, O and any other character belong to neither alphabet.
//
// The alignment is nucleotide when nucleotide letters make at least 90% of
// its telling residues (the others) and no amino-acid-only residue is
// present; amino when an amino-acid-only residue is present and nucleotide
// letters make less than 90%. Anything else is ambiguous: no telling
// residue, or only nucleotide-or-amino codes with fewer than 90% nucleotide
// letters, or an amino-acid-only residue among at least 90% nucleotide
// letters, or U beside an amino-acid-only residue.
class dataTypeDetector {
 public:
  dataTypeDetector() = delete;

  struct verdict {
    residueType type = residueType::automatic;  // automatic when undecided
    bool rna = false;                           // a nucleotide alignment with U and no T
    // When undecided: what is wrong, and the row and column (0-based) of the
    // residue that shows it (row -1 when no single residue does).
    std::string problem;
    long row = -1;
    std::size_t column = 0;
  };

  static verdict detect(const std::vector<std::string>& rows);

  static constexpr double nucleotideShare = 0.9;
};

#endif
