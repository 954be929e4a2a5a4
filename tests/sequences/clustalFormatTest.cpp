/*
 * Runs the clustal reader over alignments written by outside tools, small texts made by hand and
 * malformed texts. The hand-made texts go with an alphabet through readClustal into a container,
 * whose names, order and rows are then checked; the tool files go through a shared helper that
 * takes the expected names and rows. Refused texts are matched against the whole message, so a
 * change of wording in the reader shows up here.
 */
#include "sequences/clustalFormat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "alignmentExpectations.h"
#include "refusalTexts.h"
#include "sequences/amino.h"
#include "sequences/nucleotide.h"
#include "testSupport.h"

using ::testing::StrEq;

namespace {

sequenceContainer1G readClustal(const std::string& text, const alphabet& alph) {
  return seqTest::readText<clustalFormat>(text, alph);
}

// The names as the tools that cut them at 15 characters wrote them.
std::vector<std::string> prot5NamesCut() {
  // Change a copy, because the shared list with the full names is still needed by the first row of
  // the table below. The new last name, Epsilon_long_na, is exactly 15 characters long.
  std::vector<std::string> names = seqTest::prot5Names;
  names.back() = "Epsilon_long_na";
  return names;
}

}  // namespace

TEST(clustalFormatTest, ReadsFilesWrittenByClustalOmegaMafftAndSeqret) {
  const amino prot;
  const nucleotide nuc;
  const std::vector<std::string> cutNames = prot5NamesCut();
  // The rows hold references, so the alphabets and cutNames are locals that live as long as the
  // table. The clustalo and seqret protein files share their residues and differ just in the
  // names, while the mafft file is another alignment with rows of its own.
  const struct {
    const char* file;
    const alphabet& alph;
    const std::vector<std::string>& names;
    const std::vector<std::string>& rows;
  } cases[] = {
      {"prot5_clustalo.aln", prot, seqTest::prot5Names, seqTest::prot5ClustaloRows},
      {"prot5_mafft.aln", prot, cutNames, seqTest::prot5MafftRows},
      {"prot5_seqret.aln", prot, cutNames, seqTest::prot5ClustaloRows},
      {"nuc4_clustalo.aln", nuc, seqTest::nuc4Names, seqTest::nuc4ClustaloRows},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    seqTest::expectToolFile<clustalFormat>(c.file, c.alph, c.names, c.rows);
  }
}

// Sequences are joined by name across blocks, and their order is that of first appearance: b, a,
// B, although the second block lists a first. Here b gets ACDE (the blank is dropped) and KL, a
// gets ACDF and GH, and B has its six residues in one piece, so each row ends with 6. The line of
// asterisks starts with a blank and adds no sequence.
TEST(clustalFormatTest, AcceptsAnyCaseOfTheFirstWordAndBlocksInAnyOrder) {
  const amino alph;
  for (const char* header : {"CLUSTAL", "Clustal W (1.83) multiple sequence alignment", "cLuStAlX", "clustal\t2"}) {
    SCOPED_TRACE(header);
    const sequenceContainer1G sc = readClustal(std::string(header) +
                                                   "\n"
                                                   "\n"
                                                   "b    AC DE\n"
                                                   "a    ACDF\n"
                                                   "     ** *\n"
                                                   " \n"
                                                   "a    GH\n"
                                                   "B    WWWWWW\n"
                                                   "b    KL\n",
                                               alph);
    ASSERT_EQ(sc.numberOfSeqs(), 3);
    EXPECT_EQ(sc[0].name(), "b");
    EXPECT_EQ(sc[0].toString(), "ACDEKL");
    EXPECT_EQ(sc[1].name(), "a");
    EXPECT_EQ(sc[1].toString(), "ACDFGH");
    EXPECT_EQ(sc[2].name(), "B");
    // Names keep their case: B is found at id 2 and was not merged with b, which is at id 0.
    EXPECT_EQ(sc.getId("B", false), 2);
  }
}

// The header word must stand at the very start of the text: a blank or an empty line before it is
// refused like a wrong word. A header with nothing after it gives the same message as an empty
// text.
TEST(clustalFormatTest, MalformedFilesStopWithThePartMessages) {
  const amino alph;
  const std::string tab = "\t";
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"", "\nunable to open file, or file is empty in clustal format\n"},
      {"CLUSTAL W\n\n\n", "\nunable to open file, or file is empty in clustal format\n"},
      {"MSF: 10\n\na AC\n", "\nfirst word in clusltal sequence file format must be clustal\n"},
      {"CLUSTA\na AC\n", "\nfirst word in clusltal sequence file format must be clustal\n"},
      {" CLUSTAL\na AC\n", "\nfirst word in clusltal sequence file format must be clustal\n"},
      {"\nCLUSTAL\na AC\n", "\nfirst word in clusltal sequence file format must be clustal\n"},
      {"CLUSTAL\n\na ACD\nb AC\n", "\nnot all seq are the same length...\n"},
      // A residue count at the end of a line is read as residues.
      {"CLUSTAL\n\na ACDE 4\n", vantrelTest::aminoRefusal("4")},
  };
  for (const auto& c : cases)
    vantrelTest::expectStop([&] { readClustal(c.text, alph); }, 1, StrEq(c.message),
                            (::testing::Message() << c.text).GetString());

  // Clustal Omega's residue numbers follow a tab, the first refused character.
  const auto withCounts = [&alph] { readClustal(seqTest::fixture("prot5_clustalo_resno.aln"), alph); };
  // The helper is given the character in its escaped form, the four characters \x09, and not a raw
  // tab.
  vantrelTest::expectStop([&] { withCounts(); }, 1, StrEq(vantrelTest::aminoRefusal("\\x09")));
}
