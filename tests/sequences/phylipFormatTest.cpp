/*
 * Reads PHYLIP text through phylipFormat and checks the sequences it yields or the message it
 * stops with. Short inputs are written in the tests, while output of real tools comes from fixture
 * files. The accepted cases fix how lines after the first block are dealt out to the sequences,
 * and the refused ones fix which message a given defect leads to.
 */
#include "sequences/phylipFormat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "alignmentExpectations.h"
#include "refusalTexts.h"
#include "sequences/amino.h"
#include "sequences/nucleotide.h"
#include "testSupport.h"

using ::testing::StrEq;

namespace {

// Fixes the format for the text reader, so that the tests below name only the text and the
// alphabet.
sequenceContainer1G readPhylip(const std::string& text, const alphabet& alph) {
  return seqTest::readText<phylipFormat>(text, alph);
}

}  // namespace

TEST(phylipFormatTest, ReadsInterleavedFilesWrittenByClustalOmegaAndSeqret) {
  const nucleotide alph;
  for (const char* file : {"nuc4_clustalo.phy", "nuc4_seqret.phy"}) {
    SCOPED_TRACE(file);
    seqTest::expectToolFile<phylipFormat>(file, alph, seqTest::nuc4Names, seqTest::nuc4ClustaloRows);
  }
}

TEST(phylipFormatTest, DistributesLinesAfterTheFirstBlockAndSkipsFullSequences) {
  const amino alph;
  // The first three lines with text open the sequences with 10 residues each; blank lines do not
  // count. Sequence 0 then takes MNPQR STVWY and is full at 20, sequence 1 takes the lower-case
  // line, and sequence 2 takes the W line. The Y lines find every sequence full and change
  // nothing.
  const sequenceContainer1G sc = readPhylip(
      " 3 20 I\n"
      "Longer_than_ten ACDEF GHIKL\n"
      "b          ACDEFGHIKL\n"
      "\n"
      "c ACDEFGHIKL\n"
      "\n"
      "MNPQR STVWY\n"
      "mnpqrstvwy\n"
      "\n"
      "WWWWWWWWWW\n"
      "YYYYYYYYYY\n"  // a third block, passed over line by line
      "YYYYYYYYYY\n"
      "YYYYYYYYYY\n",
      alph);
  ASSERT_EQ(sc.numberOfSeqs(), 3);
  // The name runs to the first blank, here 15 characters, and is not cut at ten.
  EXPECT_EQ(sc[0].name(), "Longer_than_ten");
  EXPECT_EQ(sc[0].toString(), "ACDEFGHIKLMNPQRSTVWY");
  EXPECT_EQ(sc[1].name(), "b");
  EXPECT_EQ(sc[1].toString(), "ACDEFGHIKLMNPQRSTVWY");
  EXPECT_EQ(sc[2].toString(), "ACDEFGHIKLWWWWWWWWWW");
  // Ids follow the order in the file, counted from 0.
  EXPECT_EQ(sc[2].id(), 2);
}

TEST(phylipFormatTest, MalformedFilesStopWithAClearMessage) {
  const amino alph;
  const std::string numberMessage = "\nError reading number of sequences while reading PHYLIP sequence format\n";
  const std::string lengthMessage = "\nError reading the sequences length while reading PHYLIP sequence format\n";
  // Each text has one defect, and the message shows which check meets it first. With "2 3" and
  // rows of 3 and 2 residues, the unequal lengths are reported; with "2 6" and two rows of 3, the
  // rows agree and the declared length is what fails. A count of 0 is refused like a count that is
  // no number.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"", numberMessage},
      {"\na ACD\n", numberMessage},
      {"0 3\n", numberMessage},
      {"x 3\na ACD\n", numberMessage},
      {"1\na ACD\n", lengthMessage},
      {"1 y\na ACD\n", lengthMessage},
      {"2 3\na ACD\nb AC\n", "\nnot all seq are the same length...\n"},
      {"3 3\na ACD\nb ACD\n", "\nError reading PHYLIP sequence format, the file declares 3 sequences but holds 2\n"},
      {"2 6\na ACD\nb ACD\n",
       "\nError reading PHYLIP sequence format, the sequences hold 3 characters but the file declares 6\n"},
      {"2 3\na ACDE\nb ACDE\n",
       "\nError reading PHYLIP sequence format, the sequences hold 4 characters but the file declares 3\n"},
  };
  for (const auto& c : cases)
    vantrelTest::expectStop([&] { readPhylip(c.text, alph); }, 1, StrEq(c.message),
                            (::testing::Message() << c.text).GetString());
}

TEST(phylipFormatTest, RefusesWhatRealToolsWriteOutsideTheRules) {
  const amino prot;
  const nucleotide nuc;
  // Builds the refusal text for one character; a kind other than "amino" gets the nucleotide text.
  const auto fromCharMessage = [](const std::string& kind, char c) {
    return kind == "amino" ? vantrelTest::aminoRefusal(std::string(1, c))
                           : vantrelTest::nucleotideRefusal(std::string(1, c));
  };
  const struct {
    const char* file;
    // A reference, because alphabet is used here as a base type and a copy would lose the derived
    // part. The two alphabets are declared above the table and outlive it.
    const alphabet& alph;
    std::string message;
  } cases[] = {
      // A ten-character name runs into its residues, so that line has no blank.
      {"prot5_seqret.phy", prot, "\nnot all seq are the same length...\n"},
      {"prot5_clustalo.phy", prot, "\nnot all seq are the same length...\n"},
      // Wrapped sequential files: the continuation lines are taken as the
      // next sequences, and later names become residues.
      {"prot5_seqret_sequential.phy", prot, fromCharMessage("amino", 'o')},
      {"nuc4_seqret_sequential.phy", nuc, fromCharMessage("nucleotide", 'e')},
  };
  for (const auto& c : cases) {
    const auto read = [&c] { readPhylip(seqTest::fixture(c.file), c.alph); };
    // The file name goes along as a label, so a failure tells which fixture caused it.
    vantrelTest::expectStop([&] { read(); }, 1, StrEq(c.message), (::testing::Message() << c.file).GetString());
  }
}
