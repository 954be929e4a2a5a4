#include "common/zorRandom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
const double TWO_POW_31 = 2147483648.0;
}

TEST(zorRandomTest, FirstFractionsFromSeedTwo) {
  zorRandom::r = 2;
  EXPECT_EQ(zorRandom::giveUniformFraction(), 59559187 / TWO_POW_31);
  EXPECT_EQ(zorRandom::r, 2207042835LL);
  EXPECT_EQ(zorRandom::giveUniformFraction(), 1495354192 / TWO_POW_31);
  EXPECT_EQ(zorRandom::giveUniformFraction(), 671064393 / TWO_POW_31);
  // The third state lies at or above 2^63 and reads as negative.
  EXPECT_LT(zorRandom::r, 0);
  const double fourth = zorRandom::giveUniformFraction();
  EXPECT_EQ(fourth, 846338638 / TWO_POW_31);
  EXPECT_EQ(fourth, 0.39410713966935873);
}

TEST(zorRandomTest, ListedDecimalValues) {
  zorRandom::r = 2;
  EXPECT_EQ(zorRandom::giveUniformFraction(), 0.02773440768942237);
  EXPECT_EQ(zorRandom::giveUniformFraction(), 0.6963285580277443);
  EXPECT_EQ(zorRandom::giveUniformFraction(), 0.31248870911076665);
}

TEST(zorRandomTest, SeedZeroGivesIncrement) {
  zorRandom::r = 0;
  EXPECT_EQ(zorRandom::giveUniformFraction(), 12345 / TWO_POW_31);
}

TEST(zorRandomTest, EveryDerivedDrawCostsExactlyOneStep) {
  zorRandom::r = 2;
  const int index = zorRandom::giveUniformIndex(7);
  EXPECT_EQ(index, static_cast<int>((59559187 / TWO_POW_31) * 7.0));
  EXPECT_EQ(zorRandom::giveUniformFraction(), 0.6963285580277443);

  zorRandom::r = 2;
  EXPECT_EQ(zorRandom::giveUniformBelow(2.0), (59559187 / TWO_POW_31) * 2.0);
  EXPECT_EQ(zorRandom::giveUniformBetween(0.5, 1.5), (1495354192 / TWO_POW_31) * (1.5 - 0.5) + 0.5);
  EXPECT_EQ(zorRandom::giveUniformFraction(), 0.31248870911076665);
}

TEST(zorRandomTest, RangesExcludeTheUpperBound) {
  // The state whose next low 31 bits are all ones gives the largest fraction.
  // x' = 1103515245 x + 12345 = 2^31 - 1 (mod 2^31) is solved by the inverse
  // of the multiplier modulo 2^31.
  const std::uint64_t mask = 0x7fffffffULL;
  std::uint64_t inverse = 1;
  for (int i = 0; i < 5; ++i) inverse = (inverse * (2 - 1103515245ULL * inverse)) & mask;
  const std::uint64_t previous = ((mask - 12345ULL) * inverse) & mask;
  zorRandom::r = static_cast<std::int64_t>(previous);
  EXPECT_EQ(zorRandom::giveUniformFraction(), 1.0 - std::ldexp(1.0, -31));
  zorRandom::r = static_cast<std::int64_t>(previous);
  EXPECT_EQ(zorRandom::giveUniformIndex(5), 4);
  zorRandom::r = static_cast<std::int64_t>(previous);
  EXPECT_LT(zorRandom::giveUniformBelow(10.0), 10.0);

  // And the state whose next low 31 bits are zero gives exactly 0.
  const std::uint64_t toZero = ((0 - 12345ULL) * inverse) & mask;
  zorRandom::r = static_cast<std::int64_t>(toZero);
  EXPECT_EQ(zorRandom::giveUniformIndex(5), 0);
}
