#include "analysis/burninBlocks.h"

#include <gtest/gtest.h>

#include <cmath>

#include "testSupport.h"

// For every run length up to 200 000 samples: the samples left out are at
// most the fraction f n, and fewer by less than a block of the first size or
// than a third of it; the start is a block's, and the blocks held never
// exceed mostHeld().
TEST(burninBlocksTest, TheSamplesLeftOutStayWithinTheFractionAndTheBlocksHeldAreBounded) {
  for (const double f : {0.1, 0.25, 0.5, 0.9}) {
    SCOPED_TRACE(f);
    const burninBlocks blocks(f);
    std::size_t most = 0;
    long previous = 0;
    for (long n = 1; n <= 200000; n += (n < 2000 ? 1 : 97)) {
      const long start = blocks.retainedStart(n);
      ASSERT_LE(static_cast<double>(start), f * static_cast<double>(n)) << n;
      const double cut = f * static_cast<double>(n);
      ASSERT_GT(static_cast<double>(start),
                std::min(cut - static_cast<double>(burninBlocks::firstBlock), cut / burninBlocks::growth))
          << n;
      ASSERT_GE(start, previous) << n;  // a block once left out never returns
      ASSERT_EQ(blocks.start(blocks.blockOf(start)), start) << n;
      ASSERT_EQ(blocks.blockOf(start), blocks.firstRetained(n)) << n;
      most = std::max(most, blocks.blockOf(n - 1) - blocks.firstRetained(n) + 1);
      previous = start;
    }
    EXPECT_EQ(most, blocks.mostHeld());
  }
  EXPECT_EQ(burninBlocks(0.25).mostHeld(), 5U);
  // the first blocks: 0, 16, 32, 48, 72, 108, 162
  const burninBlocks quarter(0.25);
  for (const auto& [block, start] : {std::pair{1, 16L}, {2, 32L}, {3, 48L}, {4, 72L}, {5, 108L}, {6, 162L}})
    EXPECT_EQ(quarter.start(static_cast<std::size_t>(block)), start);
  EXPECT_EQ(quarter.retainedStart(200), 48);
}

TEST(burninBlocksTest, WithoutAFractionOneBlockHoldsTheWholeRun) {
  const burninBlocks none(0.0);
  EXPECT_EQ(none.blockOf(123456), 0U);
  EXPECT_EQ(none.retainedStart(123456), 0);
  EXPECT_EQ(none.mostHeld(), 1U);
  vantrelTest::expectStop([] { burninBlocks(1.0); }, 1,
                          testing::HasSubstr("burn-in blocks: the fraction left out must be at least 0 and below 1"));
}
