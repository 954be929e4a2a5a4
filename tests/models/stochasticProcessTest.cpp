#include "models/stochasticProcess.h"

#include <gtest/gtest.h>

#include "models/aaJC.h"
#include "models/gammaDistribution.h"
#include "models/nucJC.h"
#include "models/trivialAccelerator.h"

TEST(stochasticProcessTest, ForwardsToItsOwnClones) {
  const nucJC model;
  const trivialAccelerator accelerator(&model);
  gammaDistribution gamma(0.5, 4);
  gamma.setGlobalRate(1.5);
  const stochasticProcess process(&gamma, &accelerator);

  EXPECT_NE(process.distr(), &gamma);
  EXPECT_NE(process.getPijAccelerator(), &accelerator);
  EXPECT_EQ(process.categories(), 4);
  EXPECT_EQ(process.getGlobalRate(), 1.5);
  EXPECT_EQ(process.alphabetSize(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(process.rates(i), gamma.rates(i));
    EXPECT_EQ(process.ratesProb(i), 0.25);
    EXPECT_EQ(process.freq(i), 0.25);
    EXPECT_EQ(process.Pij_t(i, 1, 0.2), model.Pij_t(i, 1, 0.2));
    EXPECT_EQ(process.dPij_dt(i, 1, 0.2), model.dPij_dt(i, 1, 0.2));
    EXPECT_EQ(process.d2Pij_dt2(i, 1, 0.2), model.d2Pij_dt2(i, 1, 0.2));
  }

  // The caller's objects are its own.
  gamma.setAlpha(3.0);
  EXPECT_EQ(static_cast<const gammaDistribution*>(process.distr())->getAlpha(), 0.5);
}

TEST(stochasticProcessTest, CopiesAreDeep) {
  const aaJC model;
  const trivialAccelerator accelerator(&model);
  const gammaDistribution gamma(1.0, 4);
  const stochasticProcess source(&gamma, &accelerator);

  stochasticProcess copy(source);
  EXPECT_NE(copy.distr(), source.distr());
  EXPECT_NE(copy.getPijAccelerator(), source.getPijAccelerator());
  static_cast<gammaDistribution*>(copy.distr())->setAlpha(0.2);
  EXPECT_NE(copy.rates(0), source.rates(0));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(source.rates(i), gamma.rates(i));

  stochasticProcess assigned(nullptr, nullptr);
  EXPECT_EQ(assigned.distr(), nullptr);
  assigned = copy;
  EXPECT_NE(assigned.distr(), copy.distr());
  EXPECT_EQ(assigned.rates(3), copy.rates(3));

  const stochasticProcess empty(nullptr, nullptr);
  const stochasticProcess emptyCopy(empty);
  EXPECT_EQ(emptyCopy.distr(), nullptr);
  EXPECT_EQ(emptyCopy.getPijAccelerator(), nullptr);
}
