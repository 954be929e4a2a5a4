/*
 * Checks the nucleotide alphabet as a two-way table between characters and integer codes, and as a
 * relation between a code and the four states A, C, G and T. Codes 0 to 15 follow the order of one
 * string that the tests index by code, while a gap is -1 and a dot is -3. The stop tests pass a
 * call to expectStop and compare the whole message through StrEq, so a changed blank or line break
 * in a message fails them.
 */
#include "sequences/nucleotide.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include "refusalTexts.h"
#include "testSupport.h"

using ::testing::StrEq;

namespace {

// The position of a character is its code: A is 0, U is 4, R is 5, N is 15. T and U hold separate
// codes, 3 and 4, so each is written back as itself.
const std::string codeOrder = "ACGTURYKMSWBDHVN";

}  // namespace

TEST(nucleotideTest, ReadsEveryCharacterInBothCasesAndWritesItBack) {
  const nucleotide alph;
  for (int code = 0; code < 16; ++code) {
    const char upper = codeOrder[static_cast<std::size_t>(code)];
    EXPECT_EQ(alph.fromChar(upper), code) << upper;
    // std::tolower returns an int, so the cast is needed to pass a character and not a number.
    EXPECT_EQ(alph.fromChar(static_cast<char>(std::tolower(upper))), code) << upper;
    EXPECT_EQ(alph.fromInt(code), std::string(1, upper));
  }
  // These share code 15 with N and so do not survive a round trip: '?' is read as 15 and written
  // as N.
  for (const char c : {'X', 'x', '?', '*'}) EXPECT_EQ(alph.fromChar(c), 15) << c;
  EXPECT_EQ(alph.fromChar('-'), -1);
  EXPECT_EQ(alph.fromChar('_'), -1);
  EXPECT_EQ(alph.fromInt(-1), "_");
  EXPECT_EQ(alph.fromChar('.'), -3);
  EXPECT_EQ(alph.fromInt(-3), ".");
  // The second argument is a position in the text: position 1 of "gU" is U, hence 4.
  EXPECT_EQ(alph.fromChar("gU", 1), 4);
}

TEST(nucleotideTest, RelationsFollowTheIupacCodes) {
  const nucleotide alph;
  // The IUPAC sets, with U standing for T as in RNA.
  const char* const sets[16] = {"A",  "C",  "G",   "T",   "T",   "AG",  "CT",  "GT",
                                "AC", "CG", "AT",  "CGT", "AGT", "ACT", "ACG", "ACGT"};
  for (int code = 0; code < 16; ++code) {
    for (int state = 0; state < 4; ++state) {
      // Indexing "ACGT" turns the state into its letter. Code 6 (Y) has the set "CT", so states 0
      // to 3 must give 0, 1, 0, 1.
      const bool inSet = std::string(sets[code]).find("ACGT"[state]) != std::string::npos;
      EXPECT_EQ(alph.relations(code, state), inSet ? 1 : 0) << codeOrder[static_cast<std::size_t>(code)] << " " << state;
    }
  }
  EXPECT_EQ(alph.relations(5, 0), 1);   // R against A
  EXPECT_EQ(alph.relations(5, 1), 0);   // R against C
  EXPECT_EQ(alph.relations(11, 0), 0);  // B against A
  // A dot relates to every state, as N does, although its code is negative like that of a gap,
  // which stops.
  for (int state = 0; state < 4; ++state) EXPECT_EQ(alph.relations(-3, state), 1);
}

TEST(nucleotideTest, CloneIsAnIndependentEqualAlphabet) {
  const std::unique_ptr<const alphabet> original = std::make_unique<nucleotide>();
  // The unique_ptr takes over the pointer that clone returns, so the caller is the one to delete
  // the copy.
  const std::unique_ptr<const alphabet> copy(original->clone());
  EXPECT_NE(copy.get(), original.get());
  EXPECT_EQ(copy->size(), 4);
  EXPECT_EQ(copy->unknown(), 15);
  EXPECT_EQ(copy->stringSize(), 1);
  for (int code = 0; code < 16; ++code) {
    for (int state = 0; state < 4; ++state) EXPECT_EQ(copy->relations(code, state), original->relations(code, state));
  }
}

TEST(nucleotideTest, RefusesUnknownCharactersWithTheFourLineMessage) {
  const nucleotide alph;
  for (const char c : {'E', 'e', 'J', 'Z', '1'}) {
    vantrelTest::expectStop([&] { alph.fromChar(c); }, 1, StrEq(vantrelTest::nucleotideRefusal(std::string(1, c))),
                            (::testing::Message() << "character " << c).GetString());
  }
}

TEST(nucleotideTest, RefusesToWriteCodesOutsideTheTable) {
  const nucleotide alph;
  const std::string message =
      " unable to print nucleotide. nucleotide was not one of the following: \nA, C, G, T, -, ?\na, c, g, t, _, *\n";
  // 16 is the first code past the table; -2 and -4 lie on either side of the dot's -3, which can
  // be written.
  for (const int code : {16, -2, -4}) vantrelTest::expectStop([&] { alph.fromInt(code); }, 1, StrEq(message));
}

TEST(nucleotideTest, GapsAndCodesOutsideTheTableStopRelations) {
  const nucleotide alph;
  // The gap has a message of its own, apart from the range message that -2 gets below.
  vantrelTest::expectStop([&] { alph.relations(-1, 0); }, 1,
                          StrEq("\ngaps in the sequences. Either change gaps to ? or remove gap positions\n"));
  vantrelTest::expectStop([&] { alph.relations(-2, 0); }, 1,
                          StrEq("\nnucleotide::relations: the code -2 or the state 0 is out of range\n"));
  vantrelTest::expectStop([&] { alph.relations(16, 3); }, 1,
                          StrEq("\nnucleotide::relations: the code 16 or the state 3 is out of range\n"));
  // Code 0 is valid here, so the state alone, one past the last, causes the stop.
  vantrelTest::expectStop([&] { alph.relations(0, 4); }, 1,
                          StrEq("\nnucleotide::relations: the code 0 or the state 4 is out of range\n"));
}
