/*
 * Runs PosteriorKorlin from construction on a tree, an alphabet, an alignment and a process
 * through findRates, then checks what its getters and printRates give. Expected numbers come
 * either from stored rates files or from a closed-form Jukes-Cantor likelihood on a star tree,
 * which the helpers in the unnamed namespace build. The remaining tests compare exact text:
 * progress on standard error, the layout of the printed table and the messages of calls that stop.
 * The getters reflect the latest findRates, so the order of calls within a test matters.
 */
#include "estimators/PosteriorKorlin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iostream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "estimatorsFixtures.h"
#include "testSupport.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::StrEq;
using namespace estimatorsFixtures;

namespace {

// A final newline adds no extra entry, but blank lines inside the text stay as empty strings:
// "a\n\nb\n" gives "a", "" and "b". The line numbers in RatesFileLayout count on this.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// An empty field between two tabs is kept, while nothing is added after a closing tab: "a\t\tb"
// gives three fields, "a\tb\t" gives two.
std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

// The start value 0.0 makes the sum a double. The vector must not be empty, or the result is 0/0,
// not a number.
double mean(const Vdouble& v) { return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size()); }

// Ten leaves on a star, every branch 1.0 long, and five columns: invariant,
// all different, half and half, one missing character, one difference.
const std::vector<std::string> starColumns = {"AAAAAAAAAA", "ARNDCQEGHI", "AAAAARRRRR", "AAAAAAAAA?", "AAAAAAAAAR"};
// Must equal the length of each string in starColumns, because starAlignment indexes the columns
// up to it, and it also sets the number of leaves in starTree.
constexpr int starLeaves = 10;
// Has to agree with the ":1.0" that starTree writes as text; otherwise the closed form and the
// tree describe different branch lengths.
constexpr double starBranch = 1.0;

// Turns the columns into rows: leaf k collects character k of each column, so leaf 9 reads "AIR?R"
// and leaf 0 reads "AAAAA". alignmentOf then names the rows S0 to S9, the names starTree uses.
sequenceContainer1G starAlignment() {
  std::vector<std::string> rows(starLeaves);
  for (const std::string& column : starColumns) {
    for (int leaf = 0; leaf < starLeaves; ++leaf) rows[static_cast<std::size_t>(leaf)] += column[static_cast<std::size_t>(leaf)];
  }
  return alignmentOf(rows, aminoAlphabet());
}

// Builds "(S0:1.0,S1:1.0,...,S9:1.0);". The leaf names must match those that alignmentOf gives the
// rows.
dendrix_v1_0_0::tree starTree() {
  std::string text = "(";
  for (int leaf = 0; leaf < starLeaves; ++leaf) {
    text += (leaf > 0 ? "," : "") + std::string("S") + std::to_string(leaf) + ":1.0";
  }
  return treeFromText(text + ");");
}

// Jukes-Cantor probability of a star column with every branch multiplied by
// rate: sum_c 1/20 prod_leaves P(c, x_leaf), a missing leaf contributing 1.
double starColumnProbability(const std::string& column, double rate) {
  const amino alph;
  double total = 0.0;
  for (int c = 0; c < 20; ++c) {
    // 0.05 is the equal frequency 1/20 of a state at the centre of the star. At rate 0, jcP is 1
    // for equal states and 0 for different ones, so the all-A column totals 0.05 and the half A,
    // half R column totals 0.
    double product = 0.05;
    for (const char x : column) {
      const int code = alph.fromChar(x);
      // Skipping a negative code leaves the product as it is, which is the factor 1 of a missing
      // leaf.
      if (code >= 0) product *= jcP(20, code == c, rate * starBranch);
    }
    total += product;
  }
  return total;
}

}  // namespace

// Posterior mean rates with the shape fixed, not rescaled, against the values
// of an independent implementation of the same definitions.
TEST(PosteriorKorlinTest, RatesAgreeWithIndependentValues) {
  struct Case {
    const char* alignment;
    const char* treeFile;
    double alpha;
    int categories;
    const char* ratesFile;
  };
  const std::vector<Case> cases = {
      {"stewart6.phy", "stewart6.tree", 0.5, 4, "stewart6_jones_a0.5_K4_system_rates.txt"},
      {"stewart6.phy", "stewart6.tree", 1.0, 16, "stewart6_jones_a1_K16_system_rates.txt"},
      {"sim12_wag.phy", "t12.tree", 0.5, 4, "sim12_wag_jones_a0.5_K4_system_rates.txt"},
      {"sim12_wag.phy", "t12.tree", 1.0, 16, "sim12_wag_jones_a1_K16_system_rates.txt"},
  };
  // Its shape and category count differ from those of several cases, so the rates must follow the
  // arguments of findRates and not the process. It is passed by address and outlives each
  // estimator made in the loop.
  const stochasticProcess sp = jttProcess(1.0, 4);
  for (const Case& c : cases) {
    const sequenceContainer1G sc = readReferenceAlignment(c.alignment);
    PosteriorKorlin eb(readReferenceTree(c.treeFile), aminoAlphabet(), sc, &sp);
    testing::internal::CaptureStderr();
    const Vdouble rates = eb.findRates(false, c.alpha, c.categories, true);
    testing::internal::GetCapturedStderr();
    const Vdouble expected = vantrelTest::readReferenceRates(c.ratesFile);
    // The sizes are asserted because the loop below indexes all three vectors with the same i.
    ASSERT_EQ(rates.size(), expected.size()) << c.ratesFile;
    ASSERT_EQ(eb.getPosteriorProbs().size(), expected.size()) << c.ratesFile;
    // Taken after findRates, so that it holds the category rates of this case's shape and count.
    const gammaDistribution& prior = *eb.getPriorDistribution();
    for (std::size_t i = 0; i < rates.size(); ++i) {
      EXPECT_NEAR(rates[i], expected[i], 2e-7) << c.ratesFile << " position " << i + 1;
      const Vdouble& posterior = eb.getPosteriorProbs()[i];
      ASSERT_EQ(posterior.size(), static_cast<std::size_t>(c.categories));
      double total = 0.0, posteriorMean = 0.0;
      for (int j = 0; j < c.categories; ++j) {
        total += posterior[static_cast<std::size_t>(j)];
        posteriorMean += posterior[static_cast<std::size_t>(j)] * prior.rates(j);
      }
      EXPECT_NEAR(total, 1.0, 1e-12);
      // The tolerance is relative: a rate of 0.01 may be off by 1e-14 only, which holds slow and
      // fast positions to the same number of digits.
      EXPECT_NEAR(posteriorMean, rates[i], 1e-12 * rates[i]);
    }
  }
}

// Every statistic of the star alignment against the closed form of the
// Jukes-Cantor likelihood, and the same statistics scaled to mean rate 1.
TEST(PosteriorKorlinTest, StatisticsOfAStarAlignmentMatchTheClosedForm) {
  const stochasticProcess sp = aaJCProcess(1.0, 1);
  const sequenceContainer1G sc = starAlignment();
  const dendrix_v1_0_0::tree et = starTree();
  PosteriorKorlin unscaled(et, aminoAlphabet(), sc, &sp);
  PosteriorKorlin scaled(et, aminoAlphabet(), sc, &sp);
  testing::internal::CaptureStderr();
  unscaled.findRates(false, 0.5, 4, true);
  scaled.findRates(true, 0.5, 4, true);
  testing::internal::GetCapturedStderr();

  // Same shape and category count as in the findRates calls. The exact comparisons of rates below
  // need both distributions to produce identical values.
  const gammaDistribution prior(0.5, 4);
  for (std::size_t i = 0; i < starColumns.size(); ++i) {
    const std::string which = "column " + starColumns[i];
    Vdouble posterior;
    double total = 0.0;
    for (int j = 0; j < 4; ++j) {
      // 0.25 is the prior weight of each of the four categories. Being the same for all, it
      // cancels when the posterior is divided by its total.
      posterior.push_back(starColumnProbability(starColumns[i], prior.rates(j)) * 0.25);
      total += posterior.back();
    }
    double m = 0.0, q = 0.0, cumulative = 0.0, largest = 0.0;
    // -1 marks a bound not yet found, which no rate can be mistaken for. previous starts at 0, so
    // the lower bound is 0 when the first category alone passes 0.25.
    double maxRate = 0.0, low = -1.0, high = -1.0, previous = 0.0;
    for (int j = 0; j < 4; ++j) {
      const double p = posterior[static_cast<std::size_t>(j)] /= total;
      const double r = prior.rates(j);
      m += p * r;
      q += p * r * r;
      cumulative += p;
      // The strict comparison keeps the earlier category on a tie. The comma joins both
      // assignments under the one condition.
      if (p > largest) largest = p, maxRate = r;
      // The lower bound is the rate of the category before the one that passes 0.25, the upper
      // bound the rate of the one that passes 0.75. Posteriors 0.1, 0.3, 0.4, 0.2 accumulate to
      // 0.1, 0.4, 0.8, 1.0, giving the rates of categories 0 and 2.
      if (low < 0.0 && cumulative > 0.25) low = previous;
      if (high < 0.0 && cumulative > 0.75) high = r;
      // Must come after the test for low, which needs the rate of the preceding category.
      previous = r;
      EXPECT_NEAR(unscaled.getPosteriorProbs()[i][static_cast<std::size_t>(j)], p, 1e-12) << which;
    }
    EXPECT_NEAR(unscaled.getRates()[i], m, 1e-12) << which;
    // Looser than the mean's tolerance, because subtracting two close numbers and taking the root
    // magnifies rounding errors.
    EXPECT_NEAR(unscaled.getStdRates()[i], std::sqrt(q - m * m), 1e-9) << which;
    // The maximum and the interval bounds are picked from the category rates, not computed, so
    // they are compared exactly.
    EXPECT_EQ(unscaled.getMaxRates()[i], maxRate) << which;
    EXPECT_EQ(unscaled.getQQLow()[i], low) << which;
    EXPECT_EQ(unscaled.getQQHigh()[i], high) << which;
  }
  // The invariant column puts more than 0.75 of its mass on the slowest
  // category: its interval runs from 0 to that category's rate.
  ASSERT_GT(unscaled.getPosteriorProbs()[0][0], 0.75);
  EXPECT_EQ(unscaled.getQQLow()[0], 0.0);
  EXPECT_EQ(unscaled.getQQHigh()[0], prior.rates(0));
  EXPECT_EQ(unscaled.getMaxRates()[0], prior.rates(0));
  // The fast column's interval ends at the fastest category.
  EXPECT_EQ(unscaled.getQQHigh()[1], prior.rates(3));

  // All five statistics are multiplied by this one factor: with an unscaled mean of 0.8 it is
  // 1.25, and a rate of 0.4 becomes 0.5.
  const double factor = 1.0 / mean(unscaled.getRates());
  EXPECT_NEAR(mean(scaled.getRates()), 1.0, 1e-12);
  const std::vector<std::pair<const Vdouble*, const Vdouble*>> pairs = {
      {&unscaled.getRates(), &scaled.getRates()},       {&unscaled.getStdRates(), &scaled.getStdRates()},
      {&unscaled.getMaxRates(), &scaled.getMaxRates()}, {&unscaled.getQQLow(), &scaled.getQQLow()},
      {&unscaled.getQQHigh(), &scaled.getQQHigh()}};
  for (const auto& [before, after] : pairs) {
    for (std::size_t i = 0; i < before->size(); ++i) EXPECT_NEAR((*after)[i], (*before)[i] * factor, 1e-12);
  }
  // Scaling touches rates and not probabilities, hence exact equality.
  EXPECT_EQ(scaled.getPosteriorProbs(), unscaled.getPosteriorProbs());
}

TEST(PosteriorKorlinTest, ProgressLinesAndTheShapeGoToTheSink) {
  const stochasticProcess sp = jttProcess(1.0, 4);
  const sequenceContainer1G sc = firstPositions(readReferenceAlignment("sim12_wag.phy"), 150);
  streamSink toStandardError(std::cerr);
  PosteriorKorlin eb(readReferenceTree("t12.tree"), aminoAlphabet(), sc, &sp, &toStandardError);
  // The 150 positions give a numbered line for position 0, 99 dots for 1 to 99, a numbered line
  // for 100 and 49 dots for 101 to 149.
  const std::string progress =
      "bayesian position 0\n" + std::string(99, '.') + "bayesian position 100\n" + std::string(49, '.');

  testing::internal::CaptureStderr();
  eb.findRates(true, 4, true);
  const std::string estimated = testing::internal::GetCapturedStderr();
  std::ostringstream alpha;
  alpha << eb.getAlpha();
  // No newline separates the shape from the progress text, so the number runs straight into
  // "bayesian position 0".
  EXPECT_EQ(estimated, "finding alpha...\nalpha is: " + alpha.str() + progress);
  EXPECT_NEAR(eb.getAlpha(), 0.5, 0.25);  // simulated with shape 0.5

  testing::internal::CaptureStderr();
  eb.findRates(true, 0.7, 4, true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), progress);

  // Without a sink the estimator is silent, with the same results.
  PosteriorKorlin quiet(readReferenceTree("t12.tree"), aminoAlphabet(), sc, &sp);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  const Vdouble quietRates = quiet.findRates(true, 0.7, 4, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // eb holds the results of its second run by now, the one with shape 0.7, and not those of the
  // estimated shape.
  EXPECT_EQ(quietRates, eb.getRates());
  EXPECT_EQ(eb.getAlpha(), 0.7);
}

// A second call keeps nothing of the first.
TEST(PosteriorKorlinTest, SecondFindRatesReplacesEverything) {
  const stochasticProcess sp = jttProcess(1.0, 4);
  const sequenceContainer1G sc = readReferenceAlignment("stewart6.phy");
  const dendrix_v1_0_0::tree et = readReferenceTree("stewart6.tree");
  PosteriorKorlin reused(et, aminoAlphabet(), sc, &sp);
  PosteriorKorlin fresh(et, aminoAlphabet(), sc, &sp);
  testing::internal::CaptureStderr();
  // Differs from the next call in scaling, shape and category count, so anything left over from it
  // would show in the comparisons with fresh.
  reused.findRates(true, 0.5, 4, true);
  const Vdouble second = reused.findRates(false, 1.0, 16, true);
  const Vdouble expected = fresh.findRates(false, 1.0, 16, true);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(second, expected);
  EXPECT_EQ(reused.getRates(), fresh.getRates());
  EXPECT_EQ(reused.getStdRates(), fresh.getStdRates());
  EXPECT_EQ(reused.getMaxRates(), fresh.getMaxRates());
  EXPECT_EQ(reused.getQQLow(), fresh.getQQLow());
  EXPECT_EQ(reused.getQQHigh(), fresh.getQQHigh());
  EXPECT_EQ(reused.getPosteriorProbs(), fresh.getPosteriorProbs());
  EXPECT_EQ(reused.getAlpha(), 1.0);
}

TEST(PosteriorKorlinTest, RatesFileLayout) {
  const stochasticProcess sp = jttProcess(1.0, 4);
  // Horse, the one sequence with gaps, becomes the first (id 0).
  const sequenceContainer1G read = readReferenceAlignment("stewart6.phy");
  sequenceContainer1G sc;
  const int horse = read.getId("Horse", true);
  sc.add(sequence(read[horse].toString(), "Horse", "", 0, aminoAlphabet()));
  // next advances only when a sequence is copied, which keeps the ids consecutive. If Horse had id
  // 3, ids 0, 1, 2 and 4 would become 1, 2, 3 and 4.
  for (int id = 0, next = 1; id < read.numberOfSeqs(); ++id) {
    if (id != horse) sc.add(sequence(read[id].toString(), read[id].name(), "", next++, aminoAlphabet()));
  }
  PosteriorKorlin eb(readReferenceTree("stewart6.tree"), aminoAlphabet(), sc, &sp);
  testing::internal::CaptureStderr();
  eb.findRates(true, 0.5, 4, true);
  testing::internal::GetCapturedStderr();
  std::ostringstream out;
  eb.printRates(out);
  const std::vector<std::string> lines = splitLines(out.str());

  // Horse's row of the file, its gaps written as the unknown code "*".
  std::string firstRow;
  {
    std::ifstream in(vantrelTest::dataPath("reference/stewart6.phy"));
    std::string name, text;
    // Reads the header line only to get past it; the loop then takes pairs of name and sequence
    // separated by white space.
    std::getline(in, name);
    while (in >> name >> text) {
      if (name == "Horse") firstRow = text;
    }
    for (char& c : firstRow) c = (c == '-') ? '*' : c;
  }
  ASSERT_EQ(firstRow.size(), 130u);
  // Without a gap in the row, the "*" in the SEQ column would go untested.
  ASSERT_NE(firstRow.find('*'), std::string::npos);

  // Seven header lines, one row per position and two summary lines, 139 in all, which puts the
  // summary at indices 137 and 138.
  ASSERT_EQ(lines.size(), 7u + 130u + 2u);
  EXPECT_THAT(lines[0], StartsWith("# the date is "));
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "# rates were created with PosteriorKorlin");
  EXPECT_EQ(lines[3], "# prior distribution is GAMMA");
  EXPECT_EQ(lines[4], "# alpha is: 0.5");
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], "#POS\tSEQ\tSCORE\tMAX\tQQ-INTERVAL\tstd");
  for (std::size_t i = 0; i < 130; ++i) {
    const std::vector<std::string> f = splitTabs(lines[7 + i]);
    ASSERT_EQ(f.size(), 6u) << lines[7 + i];
    EXPECT_EQ(f[0], std::to_string(i + 1));
    EXPECT_EQ(f[1], std::string(1, firstRow[i]));
    // Starting at index 1 keeps a leading minus sign from being taken for the separator; "0.1-0.5"
    // splits into 0.1 and 0.5.
    const std::size_t dash = f[4].find('-', 1);
    ASSERT_NE(dash, std::string::npos) << f[4];
    const Vdouble printed{std::stod(f[2]), std::stod(f[3]), std::stod(f[4].substr(0, dash)),
                          std::stod(f[4].substr(dash + 1)), std::stod(f[5])};
    const Vdouble held{eb.getRates()[i], eb.getMaxRates()[i], eb.getQQLow()[i], eb.getQQHigh()[i],
                       eb.getStdRates()[i]};
    // The relative tolerance 5e-6 is the largest rounding error of a number printed with six
    // significant digits. A held value of 0, such as a lower bound, must be printed as exactly 0.
    for (std::size_t k = 0; k < held.size(); ++k) EXPECT_NEAR(printed[k], held[k], 5e-6 * held[k]) << lines[7 + i];
  }
  EXPECT_EQ(lines[137], "# Average = 1");
  // The sample standard deviation of the rates.
  const double m = mean(eb.getRates());
  double squares = 0.0;
  for (const double r : eb.getRates()) squares += (r - m) * (r - m);
  const std::string deviationLine = "# Standard Deviation = ";
  ASSERT_THAT(lines[138], StartsWith(deviationLine));
  EXPECT_NEAR(std::stod(lines[138].substr(deviationLine.size())), std::sqrt(squares / 129.0), 1e-5);
}

TEST(PosteriorKorlinTest, StopsWithItsMessages) {
  const stochasticProcess sp = jttProcess(1.0, 4);
  const sequenceContainer1G sc = starAlignment();
  const dendrix_v1_0_0::tree et = starTree();
  const gammaDistribution four(1.0, 4);
  struct Case {
    std::function<void(PosteriorKorlin&)> call;
    std::string standardError;
  };
  // The first three cases call single steps with no findRates before them. With one category the
  // "finding alpha..." line precedes the error, while a count of 0 is refused before that line
  // appears.
  const std::vector<Case> cases = {
      {[](PosteriorKorlin& eb) { eb.computeKorlin(4, true); },
       "\nno prior distribution in PosteriorKorlin::computeKorlin\n"},
      {[](PosteriorKorlin& eb) { eb.calcStat(4, 0.0); },
       "\nrate distribution is empty in function PosteriorKorlin::calcStat()\n"},
      {[&four](PosteriorKorlin& eb) {
         // Asks for five categories from a distribution that has four.
         Vdouble L;
         eb.computeLVec(0, 1, 5, &four, L);
       },
       "\n tocategory exceed possible number in distribution\n"},
      {[](PosteriorKorlin& eb) { eb.findRates(true, 1, true); },
       "finding alpha...\n\n one category when trying to optimize alpha\n"},
      {[](PosteriorKorlin& eb) { eb.findRates(true, 0, true); },
       "\nEmpirical Bayes rates: the number of rate categories must be 1 or more, it is 0\n"},
      {[](PosteriorKorlin& eb) { eb.findRates(true, 1.0, 0, true); },
       "\nEmpirical Bayes rates: the number of rate categories must be 1 or more, it is 0\n"},
      {[](PosteriorKorlin& eb) { eb.findRates(true, 0.0, 4, true); },
       "\nEmpirical Bayes rates: the gamma shape parameter must be positive, it is 0\n"},
      {[](PosteriorKorlin& eb) { eb.findRates(false, -0.5, 4, true); },
       "\nEmpirical Bayes rates: the gamma shape parameter must be positive, it is -0.5\n"},
  };
  streamSink toStandardError(std::cerr);
  for (const Case& c : cases) {
    // A new estimator for each case, so that no state from a stopped call reaches the next one.
    PosteriorKorlin eb(et, aminoAlphabet(), sc, &sp, &toStandardError);
    vantrelTest::expectStop([&] { c.call(eb); }, 1, StrEq(c.standardError));
  }
}
