/*
 * Exercises the mase format in both directions, with readMase turning text into a container and
 * writeMase turning a container into text. Besides names and residues, the tests follow the two
 * kinds of remark: general ones, which begin with two semicolons, and those of a single sequence.
 * Round trips show that codes and remarks survive writing and reading. Malformed, cut, unopened
 * and overlong input must stop with the exact message.
 */
#include "sequences/maseFormat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "alignmentExpectations.h"
#include "refusalTexts.h"
#include "sequences/amino.h"
#include "sequences/nucleotide.h"
#include "testSupport.h"

using ::testing::ElementsAre;
using ::testing::StrEq;

namespace {

sequenceContainer1G readMase(const std::string& text, const alphabet& alph) {
  return seqTest::readText<maseFormat>(text, alph);
}

std::string writeMase(const sequenceContainer1G& sc) {
  std::ostringstream out;
  maseFormat::write(out, sc);
  return out.str();
}

}  // namespace

TEST(maseFormatTest, ReadsFilesWrittenBySeqret) {
  const amino prot;
  const nucleotide nuc;
  const struct {
    const char* file;
    const alphabet& alph;
    const std::vector<std::string>& names;
    const std::vector<std::string>& rows;
  } cases[] = {
      {"prot5_seqret.mase", prot, seqTest::prot5Names, seqTest::prot5ClustaloRows},
      {"nuc4_seqret.mase", nuc, seqTest::nuc4Names, seqTest::nuc4ClustaloRows},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string text = seqTest::fixture(c.file);
    // Both forms of line end must give the same names, rows and remarks, so a carriage return left
    // in any of them would fail the comparison.
    for (const std::string& variant : {text, seqTest::withCarriageReturns(text)}) {
      const sequenceContainer1G sc = readMase(variant, c.alph);
      seqTest::expectAlignment(sc, c.names, c.rows);
      // Stop here if the count is wrong, because the next line reads element 0.
      ASSERT_EQ(sc.generalRemarks().size(), 1u);
      // rfind with start position 0 can match at the beginning alone, which makes this a test of
      // the prefix. The rest of the line is left open.
      EXPECT_EQ(sc.generalRemarks()[0].rfind(";;Written by EMBOSS on ", 0), 0u);
      for (const sequence& seq : sc) EXPECT_EQ(seq.remark(), ";");
    }
  }
}

// Digits and blanks fall out of sequence lines: "  1 ac d-e" gives ACD_E and, with fGhik, 10
// residues like the other two rows. A name line is kept whole, trailing blank included.
TEST(maseFormatTest, DropsDigitsAndBlanksAndKeepsRemarks) {
  const amino alph;
  const sequenceContainer1G sc = readMase(
      ";; header one\n"
      ";;header two\n"
      "\n"
      ";first remark\n"
      ";;inside the remark\n"
      ";second line\n"
      "\n"
      "Name with blanks \n"
      "ACDEF 10\n"
      "\n"
      "GHIKL 20\n"
      ";;\n"
      ";\n"
      "B\n"
      "  1 ac d-e\n"
      "fGhik\n"
      ";r3\n"
      "C\n"
      "WWWWWWWWWW\n",
      alph);
  ASSERT_EQ(sc.numberOfSeqs(), 3);
  EXPECT_EQ(sc[0].name(), "Name with blanks ");
  EXPECT_EQ(sc[0].toString(), "ACDEFGHIKL");
  EXPECT_EQ(sc[0].remark(), ";first remark\n;;inside the remark\n;second line");
  EXPECT_EQ(sc[1].toString(), "ACD_EFGHIK");
  EXPECT_EQ(sc[1].remark(), ";");
  EXPECT_EQ(sc[2].id(), 2);
  EXPECT_EQ(sc[2].remark(), ";r3");
  // Lines with two semicolons are collected from the whole file, not just its head. The one inside
  // the first remark is kept in that remark too, whereas the one that follows the residues of the
  // first sequence, before the next remark starts, is in this list alone.
  EXPECT_THAT(sc.generalRemarks(), ElementsAre(";; header one", ";;header two", ";;inside the remark", ";;"));
}

TEST(maseFormatTest, WritesRemarksNamesAndCodesAndReadsThemBack) {
  const std::string text = seqTest::fixture("prot5_seqret.mase");
  const amino alph;
  const sequenceContainer1G sc = readMase(text, alph);
  std::string expected = sc.generalRemarks()[0] + "\n";
  for (std::size_t i = 0; i < seqTest::prot5Names.size(); ++i) {
    // Each sequence takes three lines: its remark, here a bare semicolon, its name and its
    // residues on one line.
    expected += ";\n" + seqTest::prot5Names[i] + "\n" + seqTest::written(seqTest::prot5ClustaloRows[i]) + "\n";
  }
  const std::string out = writeMase(sc);
  EXPECT_EQ(out, expected);
  // Text that the writer has produced must not change when it is read and written again.
  EXPECT_EQ(writeMase(readMase(out, alph)), out);

  // Every code of both alphabets survives the round trip; a container
  // without general remarks gets two ";;" lines, which come back.
  const nucleotide nuc;
  // The three sequences stand for three kinds of remark. An empty one is written as a bare
  // semicolon, one that already has its semicolons is written as it is, and one without gets a
  // semicolon in front, since the reader would otherwise find no remark before the name. Each row
  // has 18 characters, as the reader refuses unequal lengths.
  sequenceContainer1G built;
  built.add(sequence("ACGTURYKMSWBDHVN-.", "all codes", "", 0, &nuc));
  built.add(sequence("NNNNNNNNNNNNNNNN?x", "second", ";two\n;lines", 1, &nuc));
  built.add(sequence("ACGTACGTACGTACGTAC", "third", "not a mase remark", 2, &nuc));
  const std::string written = writeMase(built);
  EXPECT_EQ(written,
            ";;\n;;\n"
            ";\nall codes\nACGTURYKMSWBDHVN_.\n"
            ";two\n;lines\nsecond\nNNNNNNNNNNNNNNNNNN\n"
            ";not a mase remark\nthird\nACGTACGTACGTACGTAC\n");
  const sequenceContainer1G back = readMase(written, nuc);
  EXPECT_THAT(back.generalRemarks(), ElementsAre(";;", ";;"));
  ASSERT_EQ(back.numberOfSeqs(), 3);
  for (int id = 0; id < 3; ++id) {
    EXPECT_EQ(back[id].name(), built[id].name());
    EXPECT_EQ(back[id].id(), id);
    ASSERT_EQ(back[id].seqLen(), built[id].seqLen());
    // Compare codes and not the letters put in: ? and x were both written as N, and - as _, yet
    // they must read back as the same codes.
    for (int pos = 0; pos < built[id].seqLen(); ++pos) EXPECT_EQ(back[id][pos], built[id][pos]);
  }
  // This remark was empty in the built container, so the round trip does not restore it exactly:
  // the semicolon that the format needs stays in it.
  EXPECT_EQ(back[0].remark(), ";");
  EXPECT_EQ(back[1].remark(), ";two\n;lines");

  const amino prot;
  sequenceContainer1G protein;
  protein.add(sequence("ARNDCQEGHILKMFPSTWYVBZ-?.", "p", "", 0, &prot));
  // In the amino alphabet the gap comes back as _ and the unknown residue as *, where the
  // nucleotide alphabet writes N.
  EXPECT_EQ(readMase(writeMase(protein), prot)[0].toString(), "ARNDCQEGHILKMFPSTWYVBZ_*.");
}

// A general remark does not stand in for the remark that each sequence needs. When the file ends
// inside a record, the message gives its number, counted from 1, and the last thing read of it:
// the remark if the name is missing, the name if the residues are missing.
TEST(maseFormatTest, MalformedFilesStopWithAClearMessage) {
  const amino alph;
  const struct {
    const char* text;
    std::string message;
  } cases[] = {
      {";;general\n\nA\nACD\n;r\nB\nACD\n", "\nError reading mase file, error finding sequence remark\n"},
      {"ACD\n", "\nError reading mase file, error finding sequence remark\n"},
      {";r\nA\nACD\n;r\nB\nACJ\n", vantrelTest::aminoRefusal("J")},
      {";r\nA\nACD\n;r\nB\nAC\n", "\nnot all seq are the same length...\n"},
      {";r\nA\nACD\n;r\nB\nACD\n;cut here\n\n",
       "\nError reading mase file, the record number 3 (remark ;cut here) ends the file before its name line\n"},
      {";r\nA\nACD\n;r\nB\nACD\n;r\nLast\n\n",
       "\nError reading mase file, the record number 3 (name Last) ends the file before its sequence\n"},
      {"", "\nError reading mase file, no sequence found in the file\n"},
      {";;only\n;;remarks\n\n", "\nError reading mase file, no sequence found in the file\n"},
  };
  for (const auto& c : cases) {
    const std::string text = c.text;
    vantrelTest::expectStop([&] { readMase(text, alph); }, 1, StrEq(c.message),
                            (::testing::Message() << text).GetString());
  }
  const auto unopened = [&alph] {
    std::ifstream in("no such directory/no such file.mase");
    maseFormat::read(in, &alph);
  };
  vantrelTest::expectStop([&] { unopened(); }, 1, StrEq("\nunable to read mase format, could not open file\n"));
  // One character more than the 10000 that a line may have.
  const auto tooLong = [&alph] { readMase(";r\nA\n" + std::string(10001, 'A') + "\n", alph); };
  vantrelTest::expectStop(
      [&] { tooLong(); }, 1,
      StrEq("Unable to read file. It is required that each line is no longer than\n10000 characters. \n"));
}
