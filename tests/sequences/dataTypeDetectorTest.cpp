/*
 * Checks how the detector decides from bare alignment rows whether they hold nucleotides or amino
 * acids. A verdict is either a decided type, with a flag for RNA and an empty problem, or the type
 * automatic with a problem text and the place it was found. The tables cover clear cases, the
 * borders of the rule and input that cannot be decided.
 */
#include "sequences/dataTypeDetector.h"

#include <gtest/gtest.h>

#include "alignmentExpectations.h"

namespace {

dataTypeDetector::verdict detect(const std::vector<std::string>& rows) { return dataTypeDetector::detect(rows); }

}  // namespace

TEST(dataTypeDetectorTest, ToolFixturesAreToldApart) {
  EXPECT_EQ(detect(seqTest::prot5ClustaloRows).type, residueType::amino);
  EXPECT_EQ(detect(seqTest::prot5MafftRows).type, residueType::amino);
  // Lower case, R, Y, N and gaps.
  EXPECT_EQ(detect(seqTest::nuc4ClustaloRows).type, residueType::nucleotide);
  EXPECT_FALSE(detect(seqTest::nuc4ClustaloRows).rna);
}

// The share is taken over the residues that tell something. In the first row 8 and 4 letters
// count, 12 of 12; with the four X counted it would be 12 of 16, or 75%, and fall below the 90%
// that is needed. The limit itself is enough.
TEST(dataTypeDetectorTest, DecidesByTheShareOfNucleotideLetters) {
  const struct {
    std::vector<std::string> rows;
    residueType type;
    bool rna;
  } table[] = {
      {{"ACGT-NNNN", "ACGT?XXXX"}, residueType::nucleotide, false},   // N counts as a nucleotide, X not at all
      {{"ACGU", "acgu", "AC-U"}, residueType::nucleotide, true},      // RNA
      {{"ACGUT"}, residueType::nucleotide, false},                    // U beside T: no RNA
      {{"ACGTACGTAR"}, residueType::nucleotide, false},               // 9 of 10: 90% exactly
      {{"RYKMSWBDHV", "U---------"}, residueType::nucleotide, true},  // only U tells, and it is no amino acid
      {{"MKVLAAGG", "MKVL-AGG"}, residueType::amino, false},
      {{"ACDEFGHIKLMNPQRSTVWY"}, residueType::amino, false},
      {{"ACGTNNNNE"}, residueType::amino, false},  // 8 of 9 is below 90%
  };
  for (const auto& c : table) {
    // The first row labels a failure, so an entry needs at least one row.
    SCOPED_TRACE(c.rows.front());
    const dataTypeDetector::verdict v = detect(c.rows);
    EXPECT_EQ(v.type, c.type) << v.problem;
    EXPECT_EQ(v.rna, c.rna);
    EXPECT_TRUE(v.problem.empty());
  }
}

// Rows and columns count from 0, and row -1 with column 0 means that the problem belongs to the
// alignment as a whole. In the second case RYKMSW adds nothing and ACACDH adds A, C, A, C, hence 4
// of 12. In the fourth, M, K and V are nucleotide codes too, so L in column 3 is the first residue
// that is none.
TEST(dataTypeDetectorTest, AmbiguousResiduesAreReportedWithTheirPlace) {
  const struct {
    std::vector<std::string> rows;
    std::string problem;
    long row;
    std::size_t column;
  } cases[] = {
      {{"----", "??XX"}, "no residue tells nucleotides from amino acids (only gaps, missing data and X)", -1, 0},
      {{"RYKMSW", "ACACDH"},
       "only 4 of 12 residues are A, C, G, T, U or N, and every residue is a nucleotide code and an amino acid alike",
       -1,
       0},
      {{"ACGTACGTACGTACGTACGT", "ACGTACGTACGTACGTACGE"},
       "the residues look like nucleotides, but the residue \"E\" is no nucleotide code",
       1,
       19},
      {{"MKVLE", "MKVUL"},
       "the residue \"L\" is no nucleotide but the alignment also holds \"U\", which is no amino acid",
       0,
       3},
      {{"MKVL", "MKJL"}, "the character \"J\" is neither a nucleotide nor an amino-acid code", 1, 2},
      {{"ACGT", "AC1T"}, "the character \"1\" is neither a nucleotide nor an amino-acid code", 1, 2},
      // clustalo --resno puts a tab before its residue counts.
      {{"MKVL\t4"}, "a tab is neither a nucleotide nor an amino-acid code", 0, 4},
      {{"MK\x01L"}, "the byte 0x01 is neither a nucleotide nor an amino-acid code", 0, 2},
  };
  for (const auto& c : cases) {
    const dataTypeDetector::verdict v = detect(c.rows);
    EXPECT_EQ(v.type, residueType::automatic);
    EXPECT_EQ(v.problem, c.problem);
    EXPECT_EQ(v.row, c.row);
    EXPECT_EQ(v.column, c.column);
  }
}
