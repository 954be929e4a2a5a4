/*
 * Checks that a stochastic process combines a rate distribution with an accelerator by cloning
 * both, forwards its queries to those clones and copies itself deeply. The second half deals with
 * identity(), a hash over the parameters of distribution, accelerator and model: equal contents
 * must give equal values in separate objects, and a changed number must give another one. Two
 * small models defined here make that testable, one with a rate that can be altered in place and
 * one that declares no identity.
 */
#include "models/stochasticProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

#include "models/aaJC.h"
#include "models/chebyshevAccelerator.h"
#include "models/datMatrixHolder.h"
#include "models/gammaDistribution.h"
#include "models/nucJC.h"
#include "models/trivialAccelerator.h"
#include "models/vemAll.h"

namespace {

// Jukes-Cantor on four states with a settable rate r, changed in place:
// P_ii = 1/4 + 3/4 e, P_ij = 1/4 - 1/4 e with e = exp(-4/3 r t).
class scaledJC : public replacementModel {
public:
  double Pij_t(int i, int j, double t) const override {
    const double e = std::exp(-4.0 / 3.0 * rate * t);
    return i == j ? 0.25 + 0.75 * e : 0.25 - 0.25 * e;
  }
  double freq(int) const override { return 0.25; }
  // The derivatives are constant stubs and do not belong to Pij_t. The test using this class
  // compares identities, so it is unsuitable for checking derivative values.
  double dPij_dt(int, int, double) const override { return 0.0; }
  double d2Pij_dt2(int, int, double) const override { return 0.0; }
  scaledJC* clone() const override { return new scaledJC(*this); }
  int alphabetSize() const override { return 4; }
  std::uint64_t identity() const override {
    // The hash is computed from the current rate at each call, so a change in place shows at once.
    // The starting text keeps models of different kinds apart even when their numbers agree.
    return parameterHash::finish(parameterHash::combine(parameterHash::start("scaledJC"), rate));
  }
  double rate = 1.0;
};

// A model that states no parameters.
class anonymousModel : public scaledJC {
public:
  anonymousModel* clone() const override { return new anonymousModel(*this); }
  // Goes back to the base class version on purpose: inheriting the one from scaledJC would give
  // this model an identity.
  std::uint64_t identity() const override { return replacementModel::identity(); }
};

}  // namespace

TEST(stochasticProcessTest, ForwardsToItsOwnClones) {
  const nucJC model;
  const trivialAccelerator accelerator(&model);
  gammaDistribution gamma(0.5, 4);
  gamma.setGlobalRate(1.5);
  const stochasticProcess process(&gamma, &accelerator);

  // Different addresses prove that the process does not keep the caller's pointers, so the caller
  // may change or destroy its objects afterwards.
  EXPECT_NE(process.distr(), &gamma);
  EXPECT_NE(process.getPijAccelerator(), &accelerator);
  EXPECT_EQ(process.categories(), 4);
  EXPECT_EQ(process.getGlobalRate(), 1.5);
  EXPECT_EQ(process.alphabetSize(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(process.rates(i), gamma.rates(i));
    EXPECT_EQ(process.ratesProb(i), 0.25);
    EXPECT_EQ(process.freq(i), 0.25);
    // The trivial accelerator is expected to pass the model's values on unchanged, hence exact
    // comparison.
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
  // distr() returns a base pointer. The cast is valid because a clone keeps the concrete type of
  // the gamma distribution the process was built from.
  static_cast<gammaDistribution*>(copy.distr())->setAlpha(0.2);
  EXPECT_NE(copy.rates(0), source.rates(0));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(source.rates(i), gamma.rates(i));

  // Null parts are allowed and give an empty process. Assigning to it has to cope with having
  // nothing to replace.
  stochasticProcess assigned(nullptr, nullptr);
  EXPECT_EQ(assigned.distr(), nullptr);
  assigned = copy;
  EXPECT_NE(assigned.distr(), copy.distr());
  EXPECT_EQ(assigned.rates(3), copy.rates(3));

  const stochasticProcess empty(nullptr, nullptr);
  // Copying an empty process must carry the null pointers over instead of calling clone through
  // them.
  const stochasticProcess emptyCopy(empty);
  EXPECT_EQ(emptyCopy.distr(), nullptr);
  EXPECT_EQ(emptyCopy.getPijAccelerator(), nullptr);
}

TEST(stochasticProcessTest, IdentityIsAContentHashOfTheParameters) {
  // Equal parameters give equal identities in separate objects and in
  // copies; any change of a number gives another one.
  const vemAll jones(datMatrixHolder::jones);
  const vemAll jonesAgain(datMatrixHolder::jones);
  const vemAll wag(datMatrixHolder::wag);
  // The two models are separate objects, so equality here rules out a hash that depends on
  // addresses.
  EXPECT_EQ(jones.identity(), jonesAgain.identity());
  EXPECT_EQ(std::unique_ptr<replacementModel>(jones.clone())->identity(), jones.identity());
  EXPECT_NE(jones.identity(), wag.identity());
  const gammaDistribution gamma(0.5, 4);
  // The accelerator is a temporary destroyed at the end of the statement, which works because the
  // constructor clones it. The same pattern is used throughout this test.
  const stochasticProcess a(&gamma, std::make_unique<chebyshevAccelerator>(&jones).get());
  const stochasticProcess b(&gamma, std::make_unique<chebyshevAccelerator>(&jonesAgain).get());
  EXPECT_EQ(a.identity(), b.identity());
  EXPECT_EQ(stochasticProcess(a).identity(), a.identity());

  // Every part of the process counts, each against the same base.
  std::set<std::uint64_t> seen = {a.identity()};
  // insert reports false for a value already in the set, so each variant is compared with the base
  // and with the variants before it. The unknown value is refused first, since it would count as
  // new once.
  const auto distinct = [&seen](const stochasticProcess& p) {
    EXPECT_NE(p.identity(), parameterHash::unknown);
    EXPECT_TRUE(seen.insert(p.identity()).second);
  };
  distinct(stochasticProcess(&gamma, std::make_unique<chebyshevAccelerator>(&wag).get()));
  distinct(stochasticProcess(&gamma, std::make_unique<chebyshevAccelerator>(&jones, 20, 60, 12).get()));
  distinct(stochasticProcess(&gamma, std::make_unique<chebyshevAccelerator>(&jones, 20, 60, 13, 0.0, 3.0).get()));
  distinct(stochasticProcess(&gamma, std::make_unique<trivialAccelerator>(&jones).get()));
  stochasticProcess changed = a;
  static_cast<gammaDistribution*>(changed.distr())->setAlpha(0.6);
  distinct(changed);
  // Assigning the base again undoes the shape change, so the next variant differs in its global
  // rate alone.
  changed = a;
  changed.distr()->setGlobalRate(2.0);
  distinct(changed);
  distinct(stochasticProcess(std::make_unique<gammaDistribution>(0.5, 5).get(), a.getPijAccelerator()));
  EXPECT_NE(aaJC().identity(), nucJC().identity());
  EXPECT_EQ(aaJC().identity(), aaJC().identity());
}

TEST(stochasticProcessTest, IdentityFollowsAModelChangedInPlace) {
  const scaledJC model;
  const gammaDistribution gamma(1.0, 2);
  for (const bool chebyshev : {false, true}) {
    std::unique_ptr<pijAccelerator> accelerator;
    if (chebyshev)
      accelerator = std::make_unique<chebyshevAccelerator>(&model, 4);
    else
      accelerator = std::make_unique<trivialAccelerator>(&model);
    stochasticProcess process(&gamma, accelerator.get());
    const std::uint64_t before = process.identity();
    const std::uint64_t acceleratorBefore = process.getPijAccelerator()->identity();
    // The rate has to be changed in the model owned by the accelerator inside the process; the
    // local model was merely the source of the clones. The casts match the accelerator type chosen
    // above.
    replacementModel* owned =
        chebyshev ? static_cast<chebyshevAccelerator*>(process.getPijAccelerator())->getReplacementModel()
                  : static_cast<trivialAccelerator*>(process.getPijAccelerator())->getReplacementModel();
    static_cast<scaledJC*>(owned)->rate = 2.0;
    EXPECT_NE(process.getPijAccelerator()->identity(), acceleratorBefore) << chebyshev;
    // The process must take the change up from two levels below, so it cannot rely on a hash
    // stored at construction.
    EXPECT_NE(process.identity(), before) << chebyshev;
    static_cast<scaledJC*>(owned)->rate = 1.0;
    // Restoring the rate restores the identity: it reflects the present contents, not the number
    // of changes made.
    EXPECT_EQ(process.identity(), before) << chebyshev;
  }
  // A model without identity leaves accelerator and process without one.
  const anonymousModel anonymous;
  // An unknown part makes the whole unknown. Hashing the remaining parts instead would give two
  // processes with different anonymous models the same identity.
  EXPECT_EQ(trivialAccelerator(&anonymous).identity(), parameterHash::unknown);
  EXPECT_EQ(chebyshevAccelerator(&anonymous, 4).identity(), parameterHash::unknown);
  EXPECT_EQ(stochasticProcess(&gamma, std::make_unique<trivialAccelerator>(&anonymous).get()).identity(),
            parameterHash::unknown);
}
