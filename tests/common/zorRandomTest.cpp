/*
 * Pins the generator to exact values: a draw replaces the 64-bit state r by 1103515245 r + 12345
 * and returns its low 31 bits divided by 2^31. Because r is the whole state, tests set it first
 * and then draw, and the order of draws decides the values. Each thread has its own r, which
 * starts at 0.
 */
#include "common/zorRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {
// Dividing a 31-bit integer by a power of two is exact in a double, so the tests can compare with
// EXPECT_EQ.
const double TWO_POW_31 = 2147483648.0;
}

TEST(zorRandomTest, FirstFractionsFromSeedTwo) {
  zorRandom::r = 2;
  // 2 * 1103515245 + 12345 = 2207042835, whose low 31 bits are 2207042835 - 2147483648 = 59559187.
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
  // This is the second value of the sequence from seed 2, so the index above used up one step.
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
  // Newton's iteration doubles the number of correct low bits. The start value 1 is right modulo 2
  // for any odd multiplier, so five rounds give 2, 4, 8, 16 and 32 bits, enough for 31.
  for (int i = 0; i < 5; ++i) inverse = (inverse * (2 - 1103515245ULL * inverse)) & mask;
  const std::uint64_t previous = ((mask - 12345ULL) * inverse) & mask;
  zorRandom::r = static_cast<std::int64_t>(previous);
  EXPECT_EQ(zorRandom::giveUniformFraction(), 1.0 - std::ldexp(1.0, -31));
  zorRandom::r = static_cast<std::int64_t>(previous);
  // The largest fraction times 5 lies just below 5 and truncates to 4.
  EXPECT_EQ(zorRandom::giveUniformIndex(5), 4);
  zorRandom::r = static_cast<std::int64_t>(previous);
  EXPECT_LT(zorRandom::giveUniformBelow(10.0), 10.0);

  // And the state whose next low 31 bits are zero gives exactly 0.
  const std::uint64_t toZero = ((0 - 12345ULL) * inverse) & mask;
  zorRandom::r = static_cast<std::int64_t>(toZero);
  EXPECT_EQ(zorRandom::giveUniformIndex(5), 0);
}

TEST(zorRandomTest, EveryThreadDrawsFromItsOwnStream) {
  const auto drawTen = [](std::int64_t seed) {
    zorRandom::r = seed;
    std::vector<double> u;
    for (int i = 0; i < 10; ++i) u.push_back(zorRandom::giveUniformFraction());
    return u;
  };
  const std::vector<double> alone2 = drawTen(2);
  const std::vector<double> alone7 = drawTen(7);
  zorRandom::r = 5;
  std::vector<double> onThread2;
  std::vector<double> onThread7;
  std::int64_t startOfNewThread = -1;
  {
    std::thread first([&] {
      // Read before drawTen overwrites it: a new thread starts at 0, not at its creator's 5, so it
      // has to be seeded on its own.
      startOfNewThread = zorRandom::r;
      onThread2 = drawTen(2);
    });
    std::thread second([&] { onThread7 = drawTen(7); });
    first.join();
    second.join();
  }
  EXPECT_EQ(onThread2, alone2);
  EXPECT_EQ(onThread7, alone7);
  EXPECT_EQ(startOfNewThread, 0);
  EXPECT_EQ(zorRandom::r, 5);  // this thread's stream was not touched
}

TEST(zorRandomTest, StreamSeedsDependOnlyOnSeedAndIndex) {
  EXPECT_EQ(zorRandom::streamSeed(2, 0), zorRandom::streamSeed(2, 0));
  EXPECT_NE(zorRandom::streamSeed(2, 0), zorRandom::streamSeed(2, 1));
  EXPECT_NE(zorRandom::streamSeed(2, 0), zorRandom::streamSeed(3, 0));
  // SplitMix64 of 2 + 0x9e3779b97f4a7c15, computed independently.
  EXPECT_EQ(zorRandom::streamSeed(2, 0), static_cast<std::int64_t>(0x175835de1c9756ceULL));
  // A raw 64-bit mix would set the sign bit for about half the indexes; a hundred non-negative
  // seeds show that it is cleared.
  for (std::uint64_t i = 0; i < 100; ++i) EXPECT_GE(zorRandom::streamSeed(-1, i), 0);
}
