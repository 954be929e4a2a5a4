/*
 * Checks the potential scale reduction factor, which compares variance between chains with
 * variance within them, in three ways. Stored reference values cover ordinary chains, hand-derived
 * results cover zero variances, and exact messages cover refused input. Chains go in as one vector
 * per chain, all of equal length.
 */
#include "analysis/scaleReduction.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analysisFixtures.h"
#include "testSupport.h"

using ::testing::StrEq;

// coda::gelman.diag(..., autoburnin = FALSE)$psrf[1, 1] on the same chains:
// mixed chains near 1, shifted means above, far-apart chains far above.
TEST(scaleReductionTest, MatchesCodaPointEstimate) {
  for (const std::string name : {"psrf_ar1_4x500", "psrf_shifted_3x200", "psrf_iid_2x50", "psrf_apart_2x30"}) {
    SCOPED_TRACE(name);
    const double expected = analysisFixtures::referenceValue(name, "psrf");
    // The tolerance scales with the reference, so far-apart chains with a large factor are held to
    // the same relative precision as mixed ones near 1.
    EXPECT_NEAR(scaleReduction::psrf(analysisFixtures::readColumns(name + ".txt")), expected, 1e-12 * expected);
  }
}

TEST(scaleReductionTest, EdgeCases) {
  // Six samples with mean 3 and squared deviations summing to 10, so W = 10 / 5 = 2. With B = 0
  // the pooled variance is 5/6 of W, whatever W is.
  const Vdouble chain{1.0, 2.0, 4.0, 3.0, 5.0, 3.0};
  // Identical chains: B = 0 and var.V = 0, the correction's limit 1.
  EXPECT_DOUBLE_EQ(scaleReduction::psrf({chain, chain, chain}), std::sqrt(5.0 / 6.0));
  // No within-chain variance: apart is infinite, together undefined.
  EXPECT_EQ(scaleReduction::psrf({Vdouble(5, 1.0), Vdouble(5, 2.0)}), std::numeric_limits<double>::infinity());
  // NaN compares unequal even to itself, so an equality check could not pass here.
  EXPECT_TRUE(std::isnan(scaleReduction::psrf({Vdouble(5, 1.0), Vdouble(5, 1.0)})));
}

TEST(scaleReductionTest, RefusesWhatItCannotCompare) {
  const struct {
    VVdouble chains;
    const char* message;
  } cases[] = {
      {{{1.0, 2.0, 3.0}}, "\nscale reduction: at least two chains are needed, got 1\n"},
      {{{1.0}, {2.0}}, "\nscale reduction: every chain needs at least two samples, got 1\n"},
      {{{1.0, 2.0, 3.0}, {1.0, 2.0}},
       "\nscale reduction: the chains differ in length (chain 1 has 3 samples, chain 2 has 2)\n"},
      {{{1.0, 2.0}, {1.0, INFINITY}}, "\nscale reduction: chain 2 holds a value that is not a finite number\n"},
  };
  // StrEq compares the whole message, including its line feeds; chains are numbered from 1 in it.
  for (const auto& c : cases) vantrelTest::expectStop([&] { scaleReduction::psrf(c.chains); }, 1, StrEq(c.message));
}
