/*
 * Checks the sequence class, which stores text as alphabet codes and turns them back into
 * characters on request. Construction runs each character through the alphabet, so a refused
 * character stops there, with the alphabet's message. A sequence keeps only a pointer to its
 * alphabet, which therefore has to outlive it.
 */
#include "sequences/sequence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "refusalTexts.h"
#include "sequences/amino.h"
#include "sequences/nucleotide.h"
#include "testSupport.h"

using ::testing::ElementsAre;
using ::testing::StrEq;

namespace {

// Collects the codes by position, so that tests can compare stored values and not only the printed
// text.
Vint codesOf(const sequence& seq) {
  Vint codes;
  for (int pos = 0; pos < seq.seqLen(); ++pos) codes.push_back(seq[pos]);
  return codes;
}

}  // namespace

TEST(sequenceTest, ConvertsTextThroughTheAlphabetAndPrintsItBack) {
  const amino alph;
  const sequence seq("AR?-", "first", ";a remark", 7, &alph);
  EXPECT_THAT(codesOf(seq), ElementsAre(0, 1, -2, -1));
  // Printing uses one character per code, so "?-" comes back as "*_".
  EXPECT_EQ(seq.toString(), "AR*_");
  EXPECT_EQ(seq.toString(2), "*");
  EXPECT_EQ(seq.name(), "first");
  EXPECT_EQ(seq.remark(), ";a remark");
  EXPECT_EQ(seq.id(), 7);
  EXPECT_EQ(seq.getAlphabet(), &alph);
  EXPECT_EQ(seq.seqLen(), 4);

  const nucleotide nuc;
  const sequence dna("acgu.n?", "dna", "", 0, &nuc);
  // Lower case is accepted, u keeps its own code 4, and n and ? both become 15.
  EXPECT_THAT(codesOf(dna), ElementsAre(0, 1, 2, 4, -3, 15, 15));
  EXPECT_EQ(dna.toString(), "ACGU.NN");
}

TEST(sequenceTest, BuildsFromCodesResizesAndAppends) {
  const nucleotide nuc;
  sequence seq(Vint{0, 3}, "s", "", 2, &nuc);
  seq.resize(4);
  // New positions are filled with -2, even under the nucleotide alphabet, whose unknown code is
  // 15. The test then sets position 2 and cuts the length to 3, so no -2 remains before the
  // append.
  EXPECT_THAT(codesOf(seq), ElementsAre(0, 3, -2, -2));
  seq[2] = 1;
  seq.resize(3);
  // Appending takes over only the codes, G as 2 and T as 3; the name and id of the left side stay.
  seq += sequence("GT", "other", "", 9, &nuc);
  EXPECT_THAT(codesOf(seq), ElementsAre(0, 3, 1, 2, 3));
  EXPECT_EQ(seq.name(), "s");
  EXPECT_EQ(seq.id(), 2);

  sequence empty;
  EXPECT_EQ(empty.seqLen(), 0);
  EXPECT_EQ(empty.getAlphabet(), nullptr);
  empty.setAlphabet(&nuc);
  empty.setName("root");
  empty.setId(5);
  empty.setRemark(";r");
  EXPECT_EQ(empty.toString(), "");
  EXPECT_EQ(empty.name(), "root");
  EXPECT_EQ(empty.id(), 5);
  EXPECT_EQ(empty.remark(), ";r");
}

TEST(sequenceTest, RefusedCharacterStopsWithTheAlphabetMessage) {
  const amino alph;
  // The first two characters are valid, and the message names only the refused J.
  const auto build = [&alph] { sequence("ACJ", "bad", "", 0, &alph); };
  vantrelTest::expectStop([&] { build(); }, 1, StrEq(vantrelTest::aminoRefusal("J")));
}

TEST(sequenceTest, PrintingAPositionOutsideTheSequenceStops) {
  const amino alph;
  const sequence seq("AC", "short", "", 0, &alph);
  // Two positions are numbered 0 and 1, so 2 is the first one outside.
  vantrelTest::expectStop([&] { seq.toString(2); }, 1,
                          StrEq("\nsequence::toString: position 2 is outside the sequence short of 2 positions\n"));
  vantrelTest::expectStop([&] { seq.toString(-1); }, 1,
                          StrEq("\nsequence::toString: position -1 is outside the sequence short of 2 positions\n"));
}
