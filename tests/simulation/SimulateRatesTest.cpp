/*
 * Tests SimulateRates, which loads a list of rates from a text file at construction, draws or
 * copies one rate per position, and simulates sequences along a tree with those rates. The random
 * generator has one shared state, zorRandom::r, so tests that depend on draws set it first and
 * work out the expected draws before the call that uses them. The rate filling is checked by
 * itself, then the written files, and last the whole run against a hand-made sequence of steps and
 * a recorded alignment.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/zorRandom.h"
#include "models/gammaDistribution.h"
#include "sequences/maseFormat.h"
#include "simulation/SimulateRates.h"
#include "simulation/simulateTree.h"
#include "simulationFixtures.h"
#include "testSupport.h"

using simulationFixtures::aminoAlphabet;
using simulationFixtures::stateAfter;
using simulationFixtures::treeFromText;
using simulationFixtures::upcomingFractions;
using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::StartsWith;
using ::testing::StrEq;
using vantrelTest::ScratchDir;
using vantrelTest::writeFile;

namespace {

// Every branch has a length, which the constructor of the simulator demands.
const char* const smallTree = "((A:0.1,B:0.2):0.05,C:0.3);";

// A simulator on the small tree and the study model, loading a
// rates-distribution file of the given content.
struct simulatorOnFile {
  // The file has to be written before the simulator is made, because the constructor of
  // SimulateRates already loads it.
  explicit simulatorOnFile(const std::string& content, int columns = 2) {
    writeFile(file, content);
    sim = std::make_unique<SimulateRates>(treeFromText(smallTree), file, columns, process, aminoAlphabet());
  }
  // Members are initialised in the order of declaration, and the file path is built from this
  // directory, so it must stay above it.
  ScratchDir dir;
  std::string file = dir.file("rates.txt");
  stochasticProcess process = simulationFixtures::jttProcess();
  // A const simulatorOnFile still allows changes through this pointer, since constness does not
  // pass to the object it points to; the tests rely on that to fill rates.
  std::unique_ptr<SimulateRates> sim;
};

// The rates file without its first line, the time stamp.
std::string withoutTimeStamp(const std::string& text) { return text.substr(text.find('\n') + 1); }

}  // namespace

TEST(SimulateRatesTest, RatesDistributionFileColumnsAndSkippedLines) {
  struct Case {
    std::string name;
    std::string content;
    int columns;
    Vdouble values;
  };
  // The value starts after tab number columns minus 1 and runs to the next tab or the line end.
  // With three columns, "a\tb\t2.5\tz" gives 2.5. A column count of 4 passes when the file has
  // only comments, because no data line is reached.
  const std::vector<Case> cases = {
      // The comment is skipped, the second column ends at the next tab, the
      // line without a tab is skipped.
      {"two columns", "# header\n1\t0.5\n2\t1.5\tx\n3\n", 2, {0.5, 1.5}},
      {"three columns; a line with one tab has no third column",
       "a\tb\t2.5\tz\n1\t0.5\n\nx\ty\t-1e-2\n",
       3,
       {2.5, -0.01}},
      {"carriage returns and empty lines", "1\t0.25\r\n\r\n2\t4\r\n", 2, {0.25, 4.0}},
      {"comment lines only, any column count", "# one\n\n# two\n", 4, {}},
      {"lines without a tab only", "1 0.5\n2 1.5\n", 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Construction alone fills ratesDistribution, so the test needs no load call.
    const simulatorOnFile s(c.content, c.columns);
    EXPECT_THAT(s.sim->ratesDistribution, ElementsAreArray(c.values));
  }
}

TEST(SimulateRatesTest, LoadingAgainAppendsInFileOrder) {
  const simulatorOnFile s("1\t0.5\n2\t1.5\n");
  // The constructor has loaded the file once. This second load does not clear the list, so the two
  // values appear twice.
  s.sim->loadRatesDistributionFromFile(s.file, 2);
  EXPECT_THAT(s.sim->ratesDistribution, ElementsAre(0.5, 1.5, 0.5, 1.5));
}

TEST(SimulateRatesTest, RatesDistributionFileErrors) {
  struct Case {
    std::string name;
    std::string content;  // empty: no file at all
    // Tells a missing file from an empty one, as both cases have empty content; the two must give
    // the same message.
    bool createFile;
    int columns;
    std::string message;
  };
  const std::string cannotRead = "\nunable to open file, or file is empty in SimulateRates::loadRatesDistFromFile\n";
  // The column count is checked only when a data line comes up, so the four-column case needs its
  // second line to fail. In the last two cases the column is found, but its text is not wholly a
  // number: "0.5 " with a trailing blank, and "x".
  const std::vector<Case> cases = {
      {"missing file", "", false, 2, cannotRead},
      {"empty file", "", true, 2, cannotRead},
      {"four columns, at the first data line", "# header\n1\t0.5\n", true, 4,
       "\nunknown number of columns in SimulateRates::loadRatesDistributionFromFile\n"},
      {"a blank inside the column", "1\t0.5 \n", true, 2, "\n error in function string2double \n"},
      {"a letter in the third column", "2\t1.5\tx\n", true, 3, "\n error in function string2double \n"},
  };
  const stochasticProcess process = simulationFixtures::jttProcess();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case keeps a file of an earlier case from standing in for the
    // missing one.
    ScratchDir dir;
    const std::string file = dir.file("rates.txt");
    if (c.createFile) writeFile(file, c.content);
    // The load happens inside the constructor, so the whole construction is the call that has to
    // stop.
    const auto f = [&] { SimulateRates sim(treeFromText(smallTree), file, c.columns, process, aminoAlphabet()); };
    vantrelTest::expectStop([&] { f(); }, 1, StrEq(c.message));
  }
}

TEST(SimulateRatesTest, RatesDistributionNeverPicksTheLastValue) {
  const simulatorOnFile s("1\t0.5\n2\t1.5\n3\t3.0\n");
  const int n = 300;
  zorRandom::r = 41;
  // The expected draws are worked out from the current state before the fill. This works only if
  // both helpers leave zorRandom::r as they found it, since the fill has to start from 41 as well.
  const Vdouble u = upcomingFractions(n);
  const std::int64_t expectedState = stateAfter(n);
  s.sim->fillRateVector(n, SimulateRates::RATES_DISTRIBUTION, nullptr, false);
  // An equal state afterwards means that exactly one draw was used per position.
  EXPECT_EQ(zorRandom::r, expectedState);
  ASSERT_EQ(s.sim->simulatedRates.size(), static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Three values are loaded, but the choice covers only the first two: a fraction of 0.3 gives
    // 0.5, one of 0.7 gives 1.5, and 3.0 is out of reach.
    const double expected = u[static_cast<std::size_t>(i)] < 0.5 ? 0.5 : 1.5;
    EXPECT_EQ(s.sim->simulatedRates[static_cast<std::size_t>(i)], expected) << i;
  }
  // Makes sure that the draws reached both values, so that the loop above tested both branches.
  const std::set<double> seen(s.sim->simulatedRates.begin(), s.sim->simulatedRates.end());
  EXPECT_EQ(seen, (std::set<double>{0.5, 1.5}));
}

TEST(SimulateRatesTest, RatesDistributionWithOneValueAlwaysPicksIt) {
  const simulatorOnFile s("1\t0.7\n");
  zorRandom::r = 8;
  // With a single value there is nothing to choose, yet each of the 20 positions still uses a
  // draw, which matters for whatever is drawn next from the same seed.
  const std::int64_t expectedState = stateAfter(20);
  s.sim->fillRateVector(20, SimulateRates::RATES_DISTRIBUTION, nullptr, false);
  EXPECT_EQ(zorRandom::r, expectedState);
  // Round brackets make 20 copies of 0.7; braces would make a list of the two numbers.
  EXPECT_EQ(s.sim->simulatedRates, Vdouble(20, 0.7));
}

TEST(SimulateRatesTest, FixedDistributionTakesTheFileInOrderWithoutDrawing) {
  const simulatorOnFile s("1\t1\n2\t2\n3\t5\n4\t8\n");
  zorRandom::r = 8;
  s.sim->fillRateVector(4, SimulateRates::FIXED_DISTRIBUTION_FILE, nullptr, false);
  // The state is still 8, so this scheme takes nothing from the generator.
  EXPECT_EQ(zorRandom::r, 8);
  EXPECT_THAT(s.sim->simulatedRates, ElementsAre(1.0, 2.0, 5.0, 8.0));
  // With scaling, the rates are divided by their mean: 1 + 2 + 5 + 8 = 16 over 4 positions gives
  // 4, so 1 becomes 0.25 and 8 becomes 2. The result has four values and not eight, so a fill
  // replaces the rates of the one before.
  s.sim->fillRateVector(4, SimulateRates::FIXED_DISTRIBUTION_FILE, nullptr, true);
  EXPECT_THAT(s.sim->simulatedRates, ElementsAre(0.25, 0.5, 1.25, 2.0));
}

TEST(SimulateRatesTest, UniformAndCategoryRatesFollowTheDraws) {
  // The file plays no part in these two schemes, but the simulator cannot be built without one
  // that is not empty.
  const simulatorOnFile s("1\t1\n");
  const int n = 100;
  zorRandom::r = 77;
  Vdouble u = upcomingFractions(n);
  s.sim->fillRateVector(n, SimulateRates::UNIFORM, nullptr, false);
  // A uniform rate is the fraction times 10, so a draw of 0.25 gives 2.5.
  for (int i = 0; i < n; ++i)
    EXPECT_EQ(s.sim->simulatedRates[static_cast<std::size_t>(i)], u[static_cast<std::size_t>(i)] * 10.0);

  // Each of the 24 categories is picked by one draw, whatever its probability.
  const gammaDistribution d(1.0, 24);
  // The first fill has moved the generator, so the fractions must be worked out again from the new
  // state.
  u = upcomingFractions(n);
  const std::int64_t expectedState = stateAfter(n);
  s.sim->fillRateVector(n, SimulateRates::DISTRIBUTION_CATEGORIES, &d, false);
  EXPECT_EQ(zorRandom::r, expectedState);
  // The fraction times 24 is cut to a whole number: 0.5 gives category 12, and a fraction just
  // below 1 gives 23, the last one.
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(s.sim->simulatedRates[static_cast<std::size_t>(i)],
              d.rates(static_cast<int>(u[static_cast<std::size_t>(i)] * 24.0)));
  }
}

TEST(SimulateRatesTest, EverySchemeScalesToMeanOne) {
  // The number of positions equals the number of rows written below, because the fixed scheme
  // refuses any other length.
  const int n = 150;
  std::string content;
  // Row i holds 0.01 times i squared, so row 10 holds 1. The values differ widely and their mean
  // is far from 1, which makes the scaling visible.
  for (int i = 1; i <= n; ++i) content += std::to_string(i) + "\t" + std::to_string(0.01 * i * i) + "\n";
  const simulatorOnFile s(content);
  const gammaDistribution d(1.0, 24);
  for (const SimulateRates::SimType type : {SimulateRates::RATES_DISTRIBUTION, SimulateRates::FIXED_DISTRIBUTION_FILE,
                                            SimulateRates::UNIFORM, SimulateRates::DISTRIBUTION_CATEGORIES}) {
    SCOPED_TRACE(type);
    // The distribution is passed to all four schemes to keep the loop uniform; only the category
    // scheme needs it, and the others take nullptr in the tests above.
    s.sim->fillRateVector(n, type, &d, true);
    ASSERT_EQ(s.sim->simulatedRates.size(), static_cast<std::size_t>(n));
    // A sum equal to the number of positions is the same as a mean of 1. The tolerance covers the
    // rounding of 150 additions.
    EXPECT_NEAR(std::accumulate(s.sim->simulatedRates.begin(), s.sim->simulatedRates.end(), 0.0), n, 1e-10);
  }
}

TEST(SimulateRatesTest, RateVectorErrors) {
  // A file of comments loads without error and leaves the list empty, so the stop comes only when
  // rates are asked for.
  const simulatorOnFile empty("# nothing\n");
  // The lambda is called on the spot and returns 149 rows, one short of the 150 positions asked
  // for below.
  const simulatorOnFile short149([] {
    std::string content;
    for (int i = 1; i <= 149; ++i) content += std::to_string(i) + "\t1\n";
    return content;
  }());
  const std::string fixedMessage =
      "\nthe rates distribution is empty OR fixed_distribution_file is not same size as seqLen in function "
      "SimulateRates::fillRateVector()\n";
  vantrelTest::expectStop([&] { empty.sim->fillRateVector(10, SimulateRates::RATES_DISTRIBUTION, nullptr, false); }, 1,
                          StrEq("\nthe rates distribution is empty in function SimulateRates::fillRateVector()\n"));
  // Here the length 0 does equal the size of the empty list, and the fixed scheme must refuse it
  // all the same.
  vantrelTest::expectStop([&] { empty.sim->fillRateVector(0, SimulateRates::FIXED_DISTRIBUTION_FILE, nullptr, false); },
                          1, StrEq(fixedMessage));
  vantrelTest::expectStop(
      [&] { short149.sim->fillRateVector(150, SimulateRates::FIXED_DISTRIBUTION_FILE, nullptr, false); }, 1,
      StrEq(fixedMessage));
  // The cast makes a value that is none of the schemes, to reach the final branch of the choice.
  vantrelTest::expectStop(
      [&] { empty.sim->fillRateVector(10, static_cast<SimulateRates::SimType>(4), nullptr, false); }, 1,
      StrEq("\nunknown simulation type in SimulateRates::fillRateVector()\n"));
  // Only this scheme reads the distribution, so the null pointer is refused here.
  vantrelTest::expectStop(
      [&] { empty.sim->fillRateVector(10, SimulateRates::DISTRIBUTION_CATEGORIES, nullptr, false); }, 1,
      StrEq("\nno rate distribution was given for DISTRIBUTION_CATEGORIES in function "
            "SimulateRates::fillRateVector()\n"));
}

TEST(SimulateRatesTest, RatesFileLayout) {
  const simulatorOnFile s("1\t1\n");
  // Numbers carry six significant digits, so 1.23456789 becomes 1.23457. The deviation divides by
  // the count minus one: for two values it is their difference over the root of 2, here 0.734568 /
  // 1.41421 = 0.519418. In the second case the mean is 1e-10 and is written as 0, but the
  // deviation of 2.82843e-10 is kept.
  const std::vector<std::pair<Vdouble, std::string>> cases = {
      {{1.23456789, 0.5},
       "# rates were created with SimulateRates\n1\t1.23457\n2\t0.5\n# Average = 0.867284\n"
       "# Standard Deviation = 0.519418\n"},
      // A mean within 1e-9 of zero is written as 0.
      {{3e-10, -1e-10},
       "# rates were created with SimulateRates\n1\t3e-10\n2\t-1e-10\n# Average = 0\n"
       "# Standard Deviation = 2.82843e-10\n"},
  };
  for (const auto& [rates, body] : cases) {
    s.sim->simulatedRates = rates;
    std::ostringstream out;
    out << std::fixed;  // the file is written in the default formatting regardless
    s.sim->printSimulatedRates(out);
    EXPECT_THAT(out.str(), ContainsRegex("^# the date is [^\n]+\n\n"));
    // Two cuts are needed: the first removes the date line and the second the blank line after it,
    // leaving a text that does not depend on the clock.
    EXPECT_EQ(withoutTimeStamp(withoutTimeStamp(out.str())), body);
  }
}

TEST(SimulateRatesTest, RatesFileReadsBackWithTwoColumns) {
  const simulatorOnFile s("1\t1\n");
  const gammaDistribution d(0.5, 24);
  zorRandom::r = 4;
  s.sim->fillRateVector(40, SimulateRates::DISTRIBUTION_CATEGORIES, &d, true);
  {
    // The inner block closes the stream before the file is read back.
    std::ofstream out(s.dir.file("back.txt"));
    s.sim->printSimulatedRates(out);
  }
  // The heading, average and deviation lines start with '#' and are skipped along with the blank
  // line, so the 40 rate rows are what is loaded.
  const simulatorOnFile back(vantrelTest::readFile(s.dir.file("back.txt")));
  ASSERT_EQ(back.sim->ratesDistribution.size(), 40u);
  for (std::size_t i = 0; i < 40; ++i) {
    // Six significant digits limit the relative error to 5e-6. For a value between 1 and 10 the
    // last digit is worth 1e-5, and rounding moves it by at most half of that.
    EXPECT_NEAR(back.sim->ratesDistribution[i], s.sim->simulatedRates[i], 5e-6 * s.sim->simulatedRates[i]);
  }
}

// The study's call: 150 positions along a six-taxon protein tree under the
// study model, rates from 24 equally likely gamma categories of shape 1.
TEST(SimulateRatesTest, StudySimulationWritesTheLeavesAndTheRatesAndRepeatsFromTheSeed) {
  ScratchDir dir;
  const std::string distributionFile = dir.file("500_SH2_34_forSimulationBayes.txt");
  // The category scheme does not use these values, but the constructor still has to find a file it
  // can load.
  writeFile(distributionFile, "# unused by the category scheme\n1\t0.3\n2\t1.7\n");
  const dendrix_v1_0_0::tree modelTree(vantrelTest::dataPath("reference/stewart6.tree"));
  const stochasticProcess process = simulationFixtures::jttProcess();
  const gammaDistribution d(1.0, 24);

  std::string msaText[2];
  std::string ratesText[2];
  Vdouble rates[2];
  for (int run = 0; run < 2; ++run) {
    // The seed is set again in each run, and the simulator below is new as well, so the second run
    // must repeat the first exactly.
    zorRandom::r = 2;
    std::ofstream msa(dir.file("simulateMSA.txt"));
    std::ofstream ratesOut(dir.file("_simKorlin.txt"));
    SimulateRates sim(modelTree, distributionFile, 2, process, aminoAlphabet());
    sim.generateSequencesToMsaFile(150, msa, ratesOut, SimulateRates::DISTRIBUTION_CATEGORIES, &d);
    // Both files are complete on disk before the streams are closed.
    msaText[run] = vantrelTest::readFile(dir.file("simulateMSA.txt"));
    ratesText[run] = vantrelTest::readFile(dir.file("_simKorlin.txt"));
    rates[run] = sim.simulatedRates;
  }
  EXPECT_EQ(msaText[0], msaText[1]);
  // The first line holds the time of writing, which can differ between the two runs, so it is left
  // out of the comparison.
  EXPECT_EQ(withoutTimeStamp(ratesText[0]), withoutTimeStamp(ratesText[1]));
  EXPECT_EQ(rates[0], rates[1]);

  // The leaves in node-id order, as the mase reader gets them back.
  std::istringstream msaIn(msaText[0]);
  // Reading the text back with the project's own reader shows that the written alignment is valid
  // mase, and gives the sequences in file order.
  const sequenceContainer1G sc = maseFormat::read(msaIn, aminoAlphabet());
  std::vector<const dendrix_v1_0_0::tree::TreeNode*> leaves;
  modelTree.getAllLeaves(leaves, modelTree.getRoot());
  ASSERT_EQ(sc.numberOfSeqs(), 6);
  auto leaf = leaves.begin();
  for (const sequence& seq : sc) {
    // Leaves and sequences are walked in step; the iterator moves on after each name, so order
    // matters and not only the set of names.
    EXPECT_EQ(seq.name(), (*leaf++)->name());
    EXPECT_EQ(seq.seqLen(), 150);
  }
  EXPECT_THAT(msaText[0], StartsWith(";;\n;;\n;\n"));

  ASSERT_EQ(rates[0].size(), 150u);
  EXPECT_NEAR(std::accumulate(rates[0].begin(), rates[0].end(), 0.0), 150.0, 1e-10);
  // The pattern ties position 150 directly to the closing lines. The average is exactly 1 in print
  // because the rates were scaled.
  EXPECT_THAT(ratesText[0], ContainsRegex("\n150\t[0-9.e+-]+\n# Average = 1\n# Standard Deviation = [0-9.e+-]+\n$"));
}

TEST(SimulateRatesTest, RatesAreDrawnFirstThenTheSequences) {
  ScratchDir dir;
  writeFile(dir.file("d.txt"), "1\t1\n");
  const dendrix_v1_0_0::tree t = treeFromText(smallTree);
  const stochasticProcess process = simulationFixtures::jttProcess();
  const gammaDistribution d(1.0, 24);
  const int n = 30;
  // One simulator serves both halves of the test, so only the order of steps can make the outputs
  // differ.
  SimulateRates sim(t, dir.file("d.txt"), 2, process, aminoAlphabet());

  zorRandom::r = 2;
  std::ostringstream msa;
  // This overload takes no stream for the rates; the alignment is the sole output.
  sim.generateSequencesToMsaFile(n, msa, SimulateRates::DISTRIBUTION_CATEGORIES, &d);

  // The same by hand: n category draws, scaling, then the tree simulation.
  zorRandom::r = 2;
  // The rates of the first half are dropped, so the comparison rests on the newly drawn ones.
  sim.simulatedRates.clear();
  sim.fillRateVector(n, SimulateRates::DISTRIBUTION_CATEGORIES, &d, true);
  simulateTree st(t, process, aminoAlphabet());
  // The tree simulation goes on from the state the rate draws left behind. Drawing the sequences
  // first would give each step other numbers and another alignment.
  st.generate_seqWithRateVector(sim.simulatedRates, n);
  std::ostringstream expected;
  maseFormat::write(expected, st.toSeqDataWithoutInternalNodes());
  // The text comparison covers the draws, the choice of leaves and the layout together.
  EXPECT_EQ(msa.str(), expected.str());
}

TEST(SimulateRatesTest, StreamsThatCannotBeWrittenStopBeforeTheSimulation) {
  const simulatorOnFile s("1\t1\n");
  const gammaDistribution d(1.0, 24);
  const auto badAlignment = [&] {
    // The directory "missing" is never created, so opening fails and the stream is bad before
    // anything is written to it.
    std::ofstream msa(s.dir.file("missing//simulateMSA.txt"));
    std::ostringstream rates;
    s.sim->generateSequencesToMsaFile(20, msa, rates, SimulateRates::DISTRIBUTION_CATEGORIES, &d);
  };
  vantrelTest::expectStop(
      [&] { badAlignment(); }, 1,
      StrEq("\nunable to write the simulated alignment in SimulateRates::generateSequencesToMsaFile\n"));
  const auto badRates = [&] {
    // The alignment goes to a sound string stream, so the rates stream alone can cause this stop,
    // which the message places in printSimulatedRates.
    std::ostringstream msa;
    std::ofstream rates(s.dir.file("missing//_simKorlin.txt"));
    s.sim->generateSequencesToMsaFile(20, msa, rates, SimulateRates::DISTRIBUTION_CATEGORIES, &d);
  };
  vantrelTest::expectStop([&] { badRates(); }, 1,
                          StrEq("\nunable to write the simulated rates in SimulateRates::printSimulatedRates\n"));
}

TEST(SimulateRatesTest, ModelTreeWithoutBranchLengthsIsRefusedAtConstruction) {
  ScratchDir dir;
  writeFile(dir.file("d.txt"), "1\t1\n");
  const stochasticProcess process = simulationFixtures::jttProcess();
  // The rates file is valid, so the stop must come from the tree. Neither a rate fill nor a
  // simulation is asked for, which shows that the constructor checks the branches.
  const auto f = [&] { SimulateRates sim(treeFromText("((A,B),C);"), dir.file("d.txt"), 2, process, aminoAlphabet()); };
  vantrelTest::expectStop(
      [&] { f(); }, 1,
      StrEq("\nthe branch to the node N2 of the model tree has no length; the simulation of sequences needs "
            "a length of 0 or more on every branch\n"));
}

// The alignment the study simulation makes from seed 2 over 5000 positions is
// recorded; fitted back by an independent program (JTT+G4 on the fixed model
// topology) it gives the model tree's branch lengths again.
TEST(SimulateRatesTest, SeedTwoReproducesTheRecordedAlignmentWhoseFitGivesBackTheModelTree) {
  ScratchDir dir;
  writeFile(dir.file("d.txt"), "1\t1\n");
  const dendrix_v1_0_0::tree modelTree(vantrelTest::dataPath("reference/stewart6.tree"));
  const stochasticProcess process = simulationFixtures::jttProcess();
  const gammaDistribution d(1.0, 24);
  // The recorded alignment belongs to this seed, and the state must be set before the simulator
  // makes its first draw.
  zorRandom::r = 2;
  SimulateRates sim(modelTree, dir.file("d.txt"), 2, process, aminoAlphabet());
  std::ostringstream msa;
  sim.generateSequencesToMsaFile(5000, msa, SimulateRates::DISTRIBUTION_CATEGORIES, &d);
  // The comparison is exact, so a change in the number or order of draws, in the substitution
  // model or in the written layout breaks it.
  EXPECT_EQ(msa.str(), vantrelTest::readFile(vantrelTest::dataPath("simulation/stewart6_jtt_seed2.mase")));

  const dendrix_v1_0_0::tree fitted(vantrelTest::dataPath("simulation/stewart6_jtt_seed2_iqtree.tree"));
  std::vector<const dendrix_v1_0_0::tree::TreeNode*> modelNodes;
  std::vector<const dendrix_v1_0_0::tree::TreeNode*> fittedNodes;
  modelTree.getAllNodes(modelNodes, modelTree.getRoot());
  fitted.getAllNodes(fittedNodes, fitted.getRoot());
  // The loop below uses one index for both lists, so a different size has to end the test here.
  ASSERT_EQ(modelNodes.size(), fittedNodes.size());
  // Index 0 is the root, which has no branch to a father, so the comparison starts at 1.
  for (std::size_t i = 1; i < modelNodes.size(); ++i) {
    // Equal names at equal positions show that the two trees list their nodes in the same order;
    // without that the lengths below would belong to different branches.
    EXPECT_EQ(fittedNodes[i]->name(), modelNodes[i]->name());
    const double length = modelNodes[i]->dis2father();
    // The allowed gap is 0.01 plus 5 percent of the length: 0.02 for a branch of 0.2. The fixed
    // part keeps very short branches from needing a precision that a fit to 5000 random positions
    // cannot give.
    EXPECT_NEAR(fittedNodes[i]->dis2father(), length, 0.01 + 0.05 * length) << modelNodes[i]->name();
  }
}
