/*
 * Runs the driver in-process on a small protein alignment and checks the text it prints, the
 * report it writes and the messages of refused runs. The fixture writes the alignment, and
 * runDriver takes command-line words through options, construction, run and commitResults while
 * std::cout is captured. It leaves the chain averages in rates and averageAlpha, from which the
 * first test builds the report lines it expects.
 */
#include "control/Vantrel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>

#include "common/zorRandom.h"
#include "testSupport.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::StrEq;
using vantrelTest::CommandLine;

namespace {

// Five sequences of twelve characters. The only gap is in Gamma, at position 11, so choosing Gamma
// as reference puts a gap in the report.
const char* const ALIGNMENT =
    "5 12\n"
    "Alpha     MKVLAAGIVGAW\n"
    "Beta      MKVLSAGIVGSW\n"
    "Gamma     MRVLAAGLVG-W\n"
    "Delta     MKILTAGIIGAY\n"
    "Epsilon   MKVLAPGIVNAF\n";

// A final newline adds no empty element: "a\nb\n" and "a\nb" both give two lines, and empty text
// gives none.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) result.push_back(line);
  return result;
}

// Runs the driver in a fresh working directory, its standard output captured.
class VantrelTest : public ::testing::Test {
protected:
  void SetUp() override { vantrelTest::writeFile("msa.phy", ALIGNMENT); }

  std::string runDriver(std::vector<std::string> words) {
    words.insert(words.begin(), "vantrel");
    CommandLine line(words);
    VantrelOptions options(line.argc(), line.argv());
    std::ostringstream out;
    // Standard output is given back on every way out, a stop included.
    struct restore {
      // Holds the buffer std::cout had before, which rdbuf returns as it installs the new one. The
      // guard is declared after out and so destroyed first; std::cout never points at a dead
      // buffer.
      std::streambuf* saved;
      ~restore() { std::cout.rdbuf(saved); }
    } const guard{std::cout.rdbuf(out.rdbuf())};
    // A known value, set again for each run, lets the check after construction notice a draw.
    zorRandom::r = 2;
    {
      Vantrel driver(options);
      // Construction only keeps the options: nothing is printed, drawn or run.
      EXPECT_EQ(out.str(), "");
      EXPECT_EQ(zorRandom::r, 2);
      EXPECT_EQ(driver.chains, nullptr);
      // The driver refers to the caller's options, so they must outlive it.
      EXPECT_EQ(&driver.options, &options);
      driver.run();
      driver.commitResults();
      // The chains exist only after run, and the averages must be fetched before the driver's
      // scope ends.
      rates = driver.chains->getAverageRatesAllChains();
      averageAlpha = driver.chains->getAverageAlphaOverAllChains();
    }
    return out.str();
  }

  vantrelTest::ScratchDir scratch{true};
  Vdouble rates;
  double averageAlpha = 0.0;
};

// Tests replace the model option by its index, words[4], so new words belong after it.
const std::vector<std::string> QUICK = {"-s", "msa.phy", "-q", "p", "-Ma", "-b", "40", "-i", "60", "-c", "20", "-k", "4"};

}  // namespace

TEST_F(VantrelTest, BannerEchoAndReport) {
  std::vector<std::string> words = QUICK;
  words.insert(words.end(), {"-a", "Gamma"});
  const std::string out = runDriver(words);
  // The title's 20 characters and 35 spaces fill the 55 columns of the rules.
  const std::string banner = "\n " + std::string(55, '=') + "\n The Vantrel project:" + std::string(35, ' ') + "\n " +
                             std::string(55, '=') + "\n\n";
  EXPECT_THAT(out, StartsWith(banner + "\n ---------------------- THE PARAMETERS ----------------------------\n"
                                       "The MSA file is : msa.phy\n"
                                       "The output directory is : VantrelRes//\n"
                                       "The reference sequence is : Gamma\n"
                                       "probablistic_model = AAJC\n"
                                       "number of discrete gamma categories = 4\n"
                                       "(gaps characters were treated as missing data.)\n"
                                       "\n ---------------------- Chain Parameters ----------------------------\n"
                                       " Number of burning steps is:40\n"
                                       " Number of inference steps is:60\n"
                                       " calibration cycle every :20\n"
                                       " thinning:10\n"
                                       "\n -----------------------------------------------------------------\n"));
  EXPECT_THAT(out, HasSubstr("alpha = "));

  const std::vector<std::string> report = lines(vantrelTest::readFile("VantrelRes/quenby.txt"));
  // Asserted, since the indexing below up to report[17] needs all 18 lines: 4 of heading, 12
  // positions, 2 of summary.
  ASSERT_EQ(report.size(), 4u + 12u + 2u);
  EXPECT_EQ(report[0], "# rates were created with Vantrel");
  EXPECT_EQ(report[1], std::string(44, '+'));
  std::ostringstream alphaLine;
  alphaLine << " average alpha is: " << averageAlpha;
  EXPECT_EQ(report[2], alphaLine.str());
  EXPECT_EQ(report[3], "#POS SEQ   SCORE");
  const std::string gamma = "MRVLAAGLVG*W";  // the reference's characters, the gap as unknown
  for (std::size_t pos = 0; pos < 12; ++pos) {
    std::ostringstream row;
    // Positions count from 1, so pos 10 gives "11    *   ", the rate and a tab.
    row << pos + 1 << "    " << gamma[pos] << "   " << rates[pos] << "\t";
    EXPECT_EQ(report[4 + pos], row.str());
  }
  EXPECT_EQ(report[16], "Average = 1");
  EXPECT_THAT(report[17], StartsWith("Standard Deviation = "));
  EXPECT_TRUE(std::filesystem::exists("VantrelRes/chain0_res.txt"));
}

TEST_F(VantrelTest, WagAndCpRevPrintNoModelLine) {
  std::vector<std::string> words = QUICK;
  words.back() = "4";
  words[4] = "-Mw";
  words.insert(words.end(), {"-i", "0", "-b", "10"});
  const std::string out = runDriver(words);
  EXPECT_THAT(out, Not(HasSubstr("probablistic_model")));
  EXPECT_THAT(out, HasSubstr("number of discrete gamma categories = 4\n"));
}

TEST_F(VantrelTest, EchoOfEveryProteinModelLetter) {
  const std::pair<const char*, const char*> cases[] = {
      {"-Mr", "probablistic_model = REV\n"},
      {"-MD", "probablistic_model = DAY\n"},
      {"-Mj", "probablistic_model = JTT\n"},
      {"-Mc", ""},
      {"-MW", ""},
  };
  for (const auto& [option, echo] : cases) {
    std::vector<std::string> words = QUICK;
    words[4] = option;
    words.insert(words.end(), {"-i", "0", "-b", "10"});
    const std::string out = runDriver(words);
    // The pieces are joined into one run of text, so an empty echo matches only if no model line
    // stands between the two.
    EXPECT_THAT(out, HasSubstr(std::string("The output directory is : VantrelRes//\n") + echo +
                               "number of discrete gamma categories = 4\n"))
        << option;
  }
}

TEST_F(VantrelTest, RefusedRuns) {
  const auto run = [this](std::vector<std::string> words) { runDriver(std::move(words)); };
  vantrelTest::expectStop(
      [&] {
        run({"-b", "0"});
      },
      1, HasSubstr("\nPlease give a sequence file name in the command line\n"));
  vantrelTest::expectStop(
      [&] {
        run({"-s", "absent.phy", "-q", "p"});
      },
      1, HasSubstr("\nCould not open the alignment file absent.phy\n"));
  vantrelTest::expectStop(
      [&] {
        // The alignment exists here, so the stop comes from -G itself.
        run({"-s", "msa.phy", "-q", "p", "-G"});
      },
      1, HasSubstr("\nremoveGaps currently not implemented\n"));
}
