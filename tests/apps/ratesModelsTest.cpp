// vantrel-rates with models that have parameters of their own, through the
// executable: the average over protein matrices, its refusals, its chain
// logs and its P.log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testSupport.h"

namespace {

// Each word is shell-quoted by itself and put after a space, so a word such as "MIXED:jtt,wag,lg"
// reaches the program as one argument.
vantrelTest::programRun runRates(const vantrelTest::ScratchDir& dir, const std::vector<std::string>& words) {
  std::string arguments;
  for (const std::string& w : words) arguments += " " + vantrelTest::shellQuoted(w);
  return vantrelTest::runProgram(dir, VANTREL_RATES_PROGRAM, arguments, false);
}

// The closing newline of a file adds no empty row, so for a log the size is the header plus its
// samples. Empty text gives an empty vector, which is why callers check the size before they call
// front().
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace

// Every case must end with status 1, nothing on standard output and exactly the expected text on
// standard error, leading newline included. The message repeats the model as typed ("Mixed:" keeps
// its capital), while matrix names match in either case: "wag,WAG" counts as WAG named twice.
TEST(ratesModels, aBadAverageOverMatricesIsRefused) {
  // Spliced into the messages below, so a matrix added to the program's list, or a new order of
  // it, has to be followed here.
  const std::string protein = "JTT, WAG, LG, Dayhoff, mtREV24, cpREV45, Poisson";
  struct {
    std::string file, model, message;
  } const cases[] = {
      {"dna.fa", "mixed", "\n-m mixed: an average over matrices is for protein alignments; this one is DNA\n"},
      {"s.phy", "mixed:JTT,FOO",
       "\n-m mixed:JTT,FOO: \"FOO\" is not a protein matrix; the protein matrices are " + protein + "\n"},
      {"s.phy", "Mixed:JTT,JC",
       "\n-m Mixed:JTT,JC: \"JC\" is not a protein matrix; the protein matrices are " + protein + "\n"},
      {"s.phy", "mixed:wag,WAG", "\n-m mixed:wag,WAG: WAG is named twice\n"},
      {"s.phy", "mixed:LG", "\n-m mixed:LG: an average needs two matrices or more\n"},
      {"s.phy", "mixed:",
       "\nUnknown model mixed:: no model is named mixed:; a model is NAME[+F][+I][+G[k]] with NAME one of " + protein +
           "\n"},
  };
  // The cases share one folder and pass neither --prefix nor --redo. That works as long as each is
  // refused before it writes results; files left by one would change the message of the next case
  // on the same alignment.
  vantrelTest::ScratchDir dir;
  std::filesystem::copy_file(vantrelTest::dataPath("reference/stewart6.phy"), dir.file("s.phy"));
  // No --type is passed, so the residues alone must make the program take this alignment for DNA.
  vantrelTest::writeFile(dir.file("dna.fa"), ">a\nACGTACGT\n>b\nACGAACGT\n>c\nACGGACGA\n>d\nACGGACTA\n");
  for (const auto& c : cases) {
    const vantrelTest::programRun o = runRates(dir, {"-s", c.file, "-m", c.model, "-q", "--burnin", "10", "--steps", "10"});
    EXPECT_EQ(o.status, 1) << c.model;
    EXPECT_EQ(o.err, c.message);
    EXPECT_EQ(o.out, "");
  }
}

// The chain logs name each sample's matrix in a column "model", and P.log
// gives each matrix's share of all the chains' samples: recounted here from
// the logs. The banner and P.log name the average.
TEST(ratesModels, anAverageOverMatricesLogsTheMatrixAndItsPosteriorProbabilities) {
  vantrelTest::ScratchDir dir;
  std::filesystem::copy_file(vantrelTest::dataPath("reference/stewart6.phy"), dir.file("s.phy"));
  // The names are given in mixed case and the banner must show them in their standard spelling.
  // The recount below takes every row of both logs, so P.log's shares must leave none out: hence
  // --burnin-fraction 0.
  const vantrelTest::programRun o =
      runRates(dir, {"-s", "s.phy", "-m", "MIXED:jtt,wag,lg", "--seed", "3", "--chains", "2", "--burnin", "500",
                     "--burnin-fraction", "0",
                     "--steps", "3000", "--thin", "10", "-q"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_THAT(o.out, ::testing::HasSubstr("model mixed(JTT, WAG, LG)+G16"));
  // Reading a matrix that was never sampled yields 0, so its expected line becomes 0.0000 and the
  // last comparison still works.
  std::map<std::string, double> counts;
  double samples = 0.0;
  for (const char* log : {"s.phy.chain1.log", "s.phy.chain2.log"}) {
    const std::vector<std::string> rows = lines(vantrelTest::readFile(dir.file(log)));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), "state\tlnL\talpha\tTL\tmodel");
    for (std::size_t r = 1; r < rows.size(); ++r) {
      // The matrix is whatever follows the last tab, which holds because the header check above
      // fixes "model" as the last column.
      const std::string matrix = rows[r].substr(rows[r].rfind('\t') + 1);
      EXPECT_TRUE(matrix == "JTT" || matrix == "WAG" || matrix == "LG") << rows[r];
      counts[matrix] += 1.0;
      samples += 1.0;
    }
  }
  // 3000 steps with a sample every 10 make 300 rows per chain, 600 for the two; the burn-in adds
  // none.
  EXPECT_EQ(samples, 600.0);
  const std::string log = vantrelTest::readFile(dir.file("s.phy.log"));
  EXPECT_THAT(log, ::testing::HasSubstr("model: mixed(JTT, WAG, LG) with a discrete gamma of 16 categories\nmatrix: "
                                        "sampled with the tree, each of the listed ones with the same prior "
                                        "probability\n"));
  // Fixed notation with four decimals must match P.log's text: 150 of 600 samples would read
  // 0.2500. The newline at the end keeps a longer number from matching.
  for (const char* matrix : {"JTT", "WAG", "LG"}) {
    std::ostringstream expected;
    expected.setf(std::ios::fixed);
    expected.precision(4);
    expected << "posterior probability of " << matrix << ": " << counts[matrix] / samples << '\n';
    EXPECT_THAT(log, ::testing::HasSubstr(expected.str()));
  }
  EXPECT_GT(counts["WAG"], counts["JTT"]);  // lysozyme: WAG's likelihood is the highest of the three
}

// The chain logs carry every sampled parameter of the model after TL, in
// Tracer's names; DNA without -m is GTR, and the banner and P.log say so.
TEST(ratesModels, theChainLogsCarryTheModelsParameters) {
  struct {
    std::string file;
    std::vector<std::string> model;
    std::string header, banner;
  } const cases[] = {
      {"dna.fa", {}, "state\tlnL\talpha\tTL\tr(A<->C)\tr(A<->G)\tr(A<->T)\tr(C<->G)\tr(C<->T)\tr(G<->T)\tpi(A)\tpi(C)\tpi(G)\tpi(T)",
       "model GTR+G16 (the default for DNA)"},
      {"dna.fa", {"-m", "hky+i"}, "state\tlnL\talpha\tTL\tpi(A)\tpi(C)\tpi(G)\tpi(T)\tkappa\tpinv", "model HKY+I+G16,"},
      {"dna.fa", {"-m", "K80+F"}, "state\tlnL\talpha\tTL\tkappa", "model K80+F+G16,"},
      {"s.phy", {"-m", "LG+F+I"}, "state\tlnL\talpha\tTL\tpinv", "model LG+F+I+G16,"},
  };
  vantrelTest::ScratchDir dir;
  std::filesystem::copy_file(vantrelTest::dataPath("reference/stewart6.phy"), dir.file("s.phy"));
  vantrelTest::writeFile(dir.file("dna.fa"),
                         ">a\nACGTACGTAATTGGCC\n>b\nACGAACGTAATTGGCA\n>c\nACGGACGAAACTGGCC\n>d\nATGGACTAAACTGGTC\n");
  for (const auto& c : cases) {
    // All cases write to the prefix "run", so --redo is needed from the second one on, and the
    // logs read below are those of the current case.
    std::vector<std::string> words{"-s", c.file, "--seed", "2", "--chains", "1", "--burnin", "200", "--steps", "200",
                                   "--prefix", "run", "--redo", "-q"};
    words.insert(words.end(), c.model.begin(), c.model.end());
    const vantrelTest::programRun o = runRates(dir, words);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_THAT(o.out, ::testing::HasSubstr(c.banner));
    const std::vector<std::string> rows = lines(vantrelTest::readFile(dir.file("run.chain1.log")));
    // 200 steps with a sample every 10, the interval used without --thin, give 20 rows and the
    // header.
    ASSERT_EQ(rows.size(), 21U);
    EXPECT_EQ(rows.front(), c.header);
    const std::string log = vantrelTest::readFile(dir.file("run.log"));
    // Checks both directions: the note must be there when no model was given and absent when one
    // was.
    EXPECT_EQ(log.find("note: GTR is the default model of DNA") != std::string::npos, c.model.empty()) << c.banner;
    // Only the last column's parameter is looked up in P.log, for example pi(T) for GTR and pinv
    // for HKY+I.
    const std::string lastLabel = c.header.substr(c.header.rfind('\t') + 1);
    EXPECT_THAT(log, ::testing::HasSubstr("posterior of " + lastLabel + ": mean ")) << c.banner;
  }
}

// --branch-prior gammadir:... names the gamma-Dirichlet prior of all the
// branch lengths, which P.log states; a prior of one value is what alpha
// takes, and a gamma-Dirichlet with a parameter of 0 is refused.
TEST(ratesModels, theGammaDirichletPriorOfTheBranchLengths) {
  vantrelTest::ScratchDir dir;
  std::filesystem::copy_file(vantrelTest::dataPath("reference/stewart6.phy"), dir.file("s.phy"));
  // The prior's name is accepted in mixed case. The mean stated in P.log is shape over rate, 1 /
  // 0.1 = 10. The expected text stops at "alpha ", so the prior of alpha is not checked here.
  const vantrelTest::programRun o = runRates(
      dir, {"-s", "s.phy", "--branch-prior", "GammaDir:1,0.1,1,1", "--chains", "1", "--burnin", "100", "--steps", "100",
            "-q"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_THAT(vantrelTest::readFile(dir.file("s.phy.log")),
              ::testing::HasSubstr("priors: branch lengths gamma-Dirichlet: tree length gamma with shape 1 and rate 0.1 "
                                   "(mean 10), relative lengths Dirichlet with 1 for a leaf's branch and 1 x 1 for an "
                                   "inner one, alpha "));
  // The first run's files are still in the folder; with --redo they cannot be the cause of this
  // refusal or the next.
  const vantrelTest::programRun alpha =
      runRates(dir, {"-s", "s.phy", "--alpha-prior", "gammadir:1,0.1,1,1", "--redo", "-q"});
  EXPECT_EQ(alpha.status, 1);
  EXPECT_THAT(alpha.err, ::testing::HasSubstr("--alpha-prior: must be exp:MEAN (exponential), or a bare MEAN for "
                                              "exp:MEAN, not gammadir:1,0.1,1,1"));
  // The 0 is BETAT, the rate of the tree length's gamma, by which the mean is divided.
  const vantrelTest::programRun zero =
      runRates(dir, {"-s", "s.phy", "--branch-prior", "gammadir:1,0,1,1", "--redo", "-q"});
  EXPECT_EQ(zero.status, 1);
  EXPECT_THAT(zero.err, ::testing::HasSubstr("--branch-prior: must be gammadir:ALPHAT,BETAT,A,C with four numbers above "
                                             "0, not gammadir:1,0,1,1"));
}
