// The priors of the sampler: the forms of the options, their refusals, the
// log densities against closed forms, draws against the moments, and the
// chain's log prior as the sum of the parameters' log densities.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "analysis/effectiveSampleSize.h"
#include "common/zorRandom.h"
#include "modelFixtures.h"
#include "sampler/exponentialPrior.h"
#include "sampler/posteriorChain.h"
#include "sampler/posteriorPrior.h"
#include "sequences/sequenceContainer1G.h"

TEST(PosteriorPriorTest, ReadsTheExponentialInEveryForm) {
  const struct {
    const char* text;
    double mean;
    const char* option;
    const char* logText;
  } cases[] = {
      {"exp:0.1", 0.1, "exp:0.1", "exponential with mean 0.1"},
      {"EXP:0.1", 0.1, "exp:0.1", "exponential with mean 0.1"},
      {"Exp:2.5e-3", 0.0025, "exp:0.0025", "exponential with mean 0.0025"},
      {"0.1", 0.1, "exp:0.1", "exponential with mean 0.1"},  // a bare number is the mean
      {"1", 1.0, "exp:1", "exponential with mean 1"},
      {"0.123456789", 0.123456789, "exp:0.123456789", "exponential with mean 0.123457"},
  };
  for (const auto& c : cases) {
    std::string why;
    const std::unique_ptr<posteriorPrior> prior = readPrior(c.text, &why);
    ASSERT_NE(prior, nullptr) << c.text << ": " << why;
    const auto* exponential = dynamic_cast<const exponentialPrior*>(prior.get());
    ASSERT_NE(exponential, nullptr) << c.text;
    EXPECT_EQ(exponential->mean(), c.mean) << c.text;
    EXPECT_EQ(prior->option(), c.option) << c.text;
    EXPECT_EQ(prior->text(), c.logText) << c.text;
    // The option's form reads back as the same prior.
    EXPECT_EQ(dynamic_cast<const exponentialPrior&>(*readPrior(prior->option())).mean(), c.mean) << c.text;
  }
}

TEST(PosteriorPriorTest, RefusesWhatNamesNoPrior) {
  const std::string forms = "exp:MEAN (exponential), or a bare MEAN for exp:MEAN";
  const struct {
    const char* text;
    std::string message;
  } cases[] = {
      {"0", "must be a number above 0, not 0"},
      {"-1", "must be a number above 0, not -1"},
      {"inf", "must be " + forms + ", not inf"},
      {"", "must be " + forms + ", not "},
      {"0.1x", "must be " + forms + ", not 0.1x"},
      {"gamma:2,1", "must be " + forms + ", not gamma:2,1"},
      {"exp:0", "must be exp:MEAN with a MEAN above 0, not exp:0"},
      {"exp:-0.1", "must be exp:MEAN with a MEAN above 0, not exp:-0.1"},
      {"exp:", "must be exp:MEAN with numbers, not exp:"},
      {"exp:nan", "must be exp:MEAN with numbers, not exp:nan"},
      {"exp:1,2", "must be exp:MEAN (1 number), not exp:1,2"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(readPrior(c.text, &why), nullptr) << c.text;
    EXPECT_EQ(why, c.message) << c.text;
  }
}

// log(1/m) - x/m, and the span form the sum of the values' densities.
TEST(PosteriorPriorTest, TheExponentialsDensityIsItsClosedForm) {
  const exponentialPrior prior(0.25);
  for (const double x : {0.0, 1e-8, 0.25, 3.0, 1000.0})
    EXPECT_NEAR(prior.logDensity(x), std::log(4.0) - 4.0 * x, 1e-12 * (1.0 + 4.0 * x)) << x;
  const std::vector<double> values = {0.1, 0.2, 0.7};
  EXPECT_NEAR(prior.jointLogDensity(values), 3.0 * std::log(4.0) - 4.0, 1e-12);
}

// Draws from one seed repeat bit for bit; their mean and variance are m
// and m^2 within four standard errors (the fourth central moment of an
// exponential is 9 m^4).
TEST(PosteriorPriorTest, DrawsHaveTheMomentsOfThePrior) {
  const exponentialPrior prior(0.3);
  const std::int64_t saved = zorRandom::r;
  zorRandom::r = 17;
  const std::vector<double> first = prior.draws(100000);
  zorRandom::r = 17;
  const std::vector<double> again = prior.draws(100000);
  zorRandom::r = saved;
  EXPECT_EQ(first, again);
  double sum = 0.0;
  for (const double x : first) sum += x;
  const double n = static_cast<double>(first.size());
  const double mean = sum / n;
  double squares = 0.0;
  for (const double x : first) squares += (x - mean) * (x - mean);
  const double variance = squares / (n - 1.0);
  EXPECT_NEAR(mean, 0.3, 4.0 * 0.3 / std::sqrt(n));
  EXPECT_NEAR(variance, 0.09, 4.0 * std::sqrt(8.0) * 0.09 / std::sqrt(n));
}

TEST(PosteriorPriorTest, AHolderCopiesByCloning) {
  priorHolder a(std::make_unique<exponentialPrior>(0.5));
  const priorHolder b = a;
  EXPECT_NE(&*a, &*b);
  a = priorHolder(std::make_unique<exponentialPrior>(2.0));
  EXPECT_EQ(b->option(), "exp:0.5");
  EXPECT_EQ(a->option(), "exp:2");
}

// The chain's log prior is the branch lengths' and alpha's log densities,
// in the arithmetic of -log m - x/m summed over the branches, then alpha's
// -log a and -alpha/a: the same bits at the start, for the default priors
// and others (later the moves change the order in which a walk of the tree
// meets the branches, and with it the last bits of the sum).
TEST(PosteriorPriorTest, TheChainsLogPriorIsThePriorsSum) {
  sequenceContainer1G data;
  for (const char* name : {"A", "B", "C", "D", "E"})
    data.add(sequence("ACDEF", name, "", data.numberOfSeqs(), vantrelTest::aminoAlphabet()));
  const stochasticProcess process = vantrelTest::makeProcess("JTT", 1.0, 4);
  const char* const treeText = "((A:0.11,B:0.23):0.05,C:0.31,(D:0.07,E:0.4):0.13);";
  for (const auto& [branch, alpha] : {std::pair{0.1, 1.0}, std::pair{0.37, 2.5}}) {
    posteriorSettings settings;
    settings.categories = 4;
    settings.branchPrior = priorHolder(std::make_unique<exponentialPrior>(branch));
    settings.alphaPrior = priorHolder(std::make_unique<exponentialPrior>(alpha));
    posteriorChain chain(data, process, vantrelTest::treeFromText(treeText), 0.8, 3, settings);
    for (int round = 0; round < 3; ++round) {
      std::vector<const dendrix_v1_0_0::tree::TreeNode*> nodes;
      chain.currentTree().getAllNodes(nodes, chain.currentTree().getRoot());
      double expected = 0.0;
      for (const auto* node : nodes)
        if (!node->isRoot()) expected += -std::log(branch) - node->dis2father() / branch;
      expected = expected - std::log(alpha) - chain.alpha() / alpha;
      if (round == 0)
        EXPECT_EQ(chain.logPrior(), expected) << branch << " " << alpha;
      else
        EXPECT_NEAR(chain.logPrior(), expected, 1e-12 * std::fabs(expected)) << branch << " " << alpha;
      chain.advance(50, round == 0);
    }
  }
}

// Without data (every character unknown) the chain samples its priors:
// under exponentials of mean 0.3 (branches) and 2 (alpha, above 0.01:
// 2.01), the means of alpha, of one branch and of the tree length (13
// branches: 3.9) within four Monte Carlo standard errors.
TEST(PosteriorPriorTest, WithoutDataTheChainSamplesTheGivenPriors) {
  sequenceContainer1G data;
  for (const char* name : {"A", "B", "C", "D", "E", "F", "G", "H"})
    data.add(sequence("?", name, "", data.numberOfSeqs(), vantrelTest::aminoAlphabet()));
  const stochasticProcess process = vantrelTest::makeProcess("JTT", 1.0, 4);
  posteriorSettings settings;
  settings.categories = 4;
  settings.branchPrior = priorHolder(readPrior("exp:0.3"));
  settings.alphaPrior = priorHolder(readPrior("2"));
  posteriorChain chain(data, process,
                       vantrelTest::treeFromText("(((A:0.1,B:0.1):0.1,(C:0.1,D:0.1):0.1):0.1,(E:0.1,F:0.1):0.1,(G:0.1,H:0.1):0.1);"),
                       0.5, 13, settings);
  chain.advance(5000, true);
  std::vector<double> alphas, lengths, oneBranch;
  for (int i = 0; i < 15000; ++i) {
    chain.advance(5, false);
    alphas.push_back(chain.alpha());
    lengths.push_back(chain.treeLength());
    std::vector<const dendrix_v1_0_0::tree::TreeNode*> leaves;
    chain.currentTree().getAllLeaves(leaves, chain.currentTree().getRoot());
    for (const auto* leaf : leaves)
      if (leaf->name() == "A") oneBranch.push_back(leaf->dis2father());
  }
  const struct {
    const char* what;
    const std::vector<double>& trace;
    double mean;
  } cases[] = {{"alpha", alphas, 2.01}, {"tree length", lengths, 3.9}, {"branch of A", oneBranch, 0.3}};
  for (const auto& c : cases) {
    const auto e = effectiveSampleSize::initialMonotone(c.trace);
    double sum = 0.0;
    for (const double x : c.trace) sum += x;
    const double mean = sum / static_cast<double>(c.trace.size());
    const double mcse = std::sqrt(e.variance / e.ess);
    EXPECT_NEAR(mean, c.mean, 4.0 * mcse) << c.what << " mcse " << mcse;
    EXPECT_LT(mcse, 0.05 * c.mean) << c.what;
  }
}
