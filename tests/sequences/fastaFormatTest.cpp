/*
 * Feeds the fasta reader files from alignment tools, a text with stray blanks and empty lines, and
 * broken texts. Accepted input is compared by names, ids and rows as the alphabet writes them
 * back. For broken input the complete message is expected, including the record number and name
 * where the reader gives them.
 */
#include "sequences/fastaFormat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "alignmentExpectations.h"
#include "refusalTexts.h"
#include "sequences/amino.h"
#include "sequences/nucleotide.h"
#include "testSupport.h"

using ::testing::StrEq;

namespace {

sequenceContainer1G readFasta(const std::string& text, const alphabet& alph) {
  return seqTest::readText<fastaFormat>(text, alph);
}

}  // namespace

// The mafft file is expected with the full names here, so one list serves both protein files.
TEST(fastaFormatTest, ReadsFilesWrittenByClustalOmegaAndMafft) {
  const amino prot;
  const nucleotide nuc;
  const struct {
    const char* file;
    const alphabet& alph;
    const std::vector<std::string>& names;
    const std::vector<std::string>& rows;
  } cases[] = {
      {"prot5_clustalo.fa", prot, seqTest::prot5Names, seqTest::prot5ClustaloRows},
      {"prot5_mafft.fa", prot, seqTest::prot5Names, seqTest::prot5MafftRows},
      {"nuc4_clustalo.fa", nuc, seqTest::nuc4Names, seqTest::nuc4ClustaloRows},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    seqTest::expectToolFile<fastaFormat>(c.file, c.alph, c.names, c.rows);
  }
}

// Blanks are treated differently in the two kinds of line: the name keeps its trailing blank,
// while AC GT and the indented ac join to ACGTAC, 6 characters like the second row.
TEST(fastaFormatTest, PassesOverEmptyLinesAndDropsBlanksInSequences) {
  const nucleotide alph;
  const sequenceContainer1G sc = readFasta(
      "\n"
      ">first one \n"
      "AC GT\n"
      "\n"
      "  ac\n"
      "\n"
      "\n"
      ">second\n"
      "\n"
      "NNNN-.\n",
      alph);
  ASSERT_EQ(sc.numberOfSeqs(), 2);
  EXPECT_EQ(sc[0].name(), "first one ");
  EXPECT_EQ(sc[0].toString(), "ACGTAC");
  EXPECT_EQ(sc[1].name(), "second");
  EXPECT_EQ(sc[1].id(), 1);
  // The gap is read as - and comes back as _, while the dot stays a dot.
  EXPECT_EQ(sc[1].toString(), "NNNN_.");
}

// Leading empty lines are passed over, but residues before the first name line are refused.
// Records are numbered from 1, so the name without a sequence is number 3. A tab is not dropped as
// a blank is: it reaches the alphabet and is refused there.
TEST(fastaFormatTest, MalformedFilesStopWithAClearMessage) {
  const amino alph;
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"", "\nunable to open file, or file is empty in fasta format\n"},
      {"\n\n", "\nunable to open file, or file is empty in fasta format\n"},
      {"\nACDE\n>a\nACDE\n",
       "problem in line: ACDE\n\nError reading fasta file, error finding sequence name starting with >\n"},
      {">a\nACD\n>b\nAC\n>c\nACD\n", "\nnot all seq are the same length...\n"},
      {">a\nACD\n>b\nACD\n>cut\n\n",
       "\nError reading fasta file, the record number 3 (name cut) ends the file before its sequence\n"},
      {">a\nAC\tD\n", vantrelTest::aminoRefusal("\\x09")},
  };
  for (const auto& c : cases)
    vantrelTest::expectStop([&] { readFasta(c.text, alph); }, 1, StrEq(c.message),
                            (::testing::Message() << c.text).GetString());

  // The unaligned input of the protein fixtures.
  const auto unaligned = [&alph] { readFasta(seqTest::fixture("prot5_input.fa"), alph); };
  vantrelTest::expectStop([&] { unaligned(); }, 1, StrEq("\nnot all seq are the same length...\n"));
}
