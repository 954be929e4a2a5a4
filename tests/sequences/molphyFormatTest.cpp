/*
 * Tests the molphy reader, for which the header's sequence length decides where one record ends
 * and the next begins. Well-formed texts are checked by names, ids and joined rows, and malformed
 * ones by the whole message. Several cases show what follows when the declared numbers and the
 * lines disagree.
 */
#include "sequences/molphyFormat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "alignmentExpectations.h"
#include "refusalTexts.h"
#include "sequences/amino.h"
#include "sequences/nucleotide.h"
#include "testSupport.h"

using ::testing::StrEq;

namespace {

sequenceContainer1G readMolphy(const std::string& text, const alphabet& alph) {
  return seqTest::readText<molphyFormat>(text, alph);
}

}  // namespace

// After a name line, lines are joined until the declared 12 characters are reached, for example 6
// + 6 for the first sequence. The next line that is not empty is then a name. Further words in the
// header are ignored.
TEST(molphyFormatTest, ReadsWholeLinesUpToTheDeclaredLength) {
  const amino alph;
  const std::string text =
      "3 12 extra words\n"
      "Alpha one\n"
      "ACDEFG\n"
      "HIKLMN\n"
      "\n"
      "\n"
      "Beta\n"
      "ACDEFGHIKLMN\n"
      "Gamma\n"
      "acdef\n"
      "ghiklmn\n";  // 5 + 7 = 12
  for (const std::string& variant : {text, seqTest::withCarriageReturns(text)}) {
    const sequenceContainer1G sc = readMolphy(variant, alph);
    ASSERT_EQ(sc.numberOfSeqs(), 3);
    EXPECT_EQ(sc[0].name(), "Alpha one");
    EXPECT_EQ(sc[0].toString(), "ACDEFGHIKLMN");
    EXPECT_EQ(sc[1].name(), "Beta");
    EXPECT_EQ(sc[1].id(), 1);
    EXPECT_EQ(sc[2].toString(), "ACDEFGHIKLMN");
  }
  // A last line may carry every sequence past the declared length.
  const sequenceContainer1G longer = readMolphy("2 4\na\nACD\nEF\nb\nACDEF\n", alph);
  // With 4 declared, ACD is still too short, so EF is taken as well and makes 5. The second
  // sequence has 5 in one line. The lengths agree with each other, and that is enough.
  EXPECT_EQ(longer.seqLen(), 5);
}

// A valid header with nothing below counts as an empty file, but an empty first line is a missing
// number of sequences. With 2 8, the first record takes ACGT, the name line b and ACGT, 9
// characters in all, and no second record is left. With 1 8 the file ends at 4 characters, short
// of the declared 8.
TEST(molphyFormatTest, MalformedFilesStopWithAClearMessage) {
  const nucleotide alph;
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"", "\nunable to open file, or file is empty in molphy format\n"},
      {"2 4\n\n", "\nunable to open file, or file is empty in molphy format\n"},
      {"\n", "\nError reading number of sequences while reading MOLPHY sequence format\n"},
      {"x 4\na\nACGT\n", "\nError reading number of sequences while reading MOLPHY sequence format\n"},
      {"-1 4\na\nACGT\n", "\nError reading number of sequences while reading MOLPHY sequence format\n"},
      {"1\na\nACGT\n", "\nError reading the sequences length while reading MOLPHY sequence format\n"},
      {"1 four\na\nACGT\n", "\nError reading the sequences length while reading MOLPHY sequence format\n"},
      // Blanks in a sequence line are characters.
      {"1 4\na\nAC GT\n", vantrelTest::nucleotideRefusal(" ")},
      {"2 4\na\nACGT\nb\nAC\n", "\nnot all seq are the same length...\n"},
      {"3 4\na\nACGT\nb\nACGT\n",
       "\nError reading MOLPHY sequence format, the file declares 3 sequences but holds 2\n"},
      // A declared length that is too long swallows the next name line.
      {"2 8\na\nACGT\nb\nACGT\n",
       "\nError reading MOLPHY sequence format, the file declares 2 sequences but holds 1\n"},
      {"1 8\na\nACGT\n",
       "\nError reading MOLPHY sequence format, the sequences hold 4 characters but the file declares 8\n"},
  };
  for (const auto& c : cases)
    vantrelTest::expectStop([&] { readMolphy(c.text, alph); }, 1, StrEq(c.message),
                            (::testing::Message() << c.text).GetString());
}
