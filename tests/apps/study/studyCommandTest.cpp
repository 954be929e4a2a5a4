// vantrel-study as a user runs it: the files of a study, their repetition
// from a seed, and the messages of bad parameters.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testSupport.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

using Result = vantrelTest::programRun;

Result runStudy(const vantrelTest::ScratchDir& dir, const std::string& arguments) {
  return vantrelTest::runProgram(dir, VANTREL_STUDY_EXECUTABLE, arguments);
}

const std::string modelTree = std::string(VANTREL_EXAMPLES_DIR) + "/modelTree.txt";

std::string shortStudy(const std::string& out, const std::string& more = "") {
  return "--tree '" + modelTree + "' --mcmc specified --burnin 20 --steps 60 --thin 5 --chains 2 --out " + out + " " +
         more;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// The summary without its last column, the wall time.
std::string withoutWallTime(const std::string& summary) {
  std::string result;
  for (const std::string& line : lines(summary)) result += line.substr(0, line.rfind('\t')) + '\n';
  return result;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> result;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) result.push_back(field);
  return result;
}

}  // namespace

TEST(studyCommandTest, AShortStudyWritesEveryFileAndDoneLast) {
  vantrelTest::ScratchDir dir;
  const Result r = runStudy(dir, shortStudy("out", "--positions 40 --alpha 0.5 --seed 7 --replicate 2"));
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"alignment.phy", "true-rates.tsv", "sites.tsv", "summary.tsv", "done"})
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "out" / name)) << name;
  // Nothing but the files of the study: no temporary file is left.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "out")) {
    EXPECT_THAT(entry.path().filename().string(), ::testing::Not(StartsWith("."))) << entry.path();
    ++files;
  }
  EXPECT_EQ(files, 5);
  const std::string out = dir.file("out/");
  EXPECT_EQ(vantrelTest::readFile(out + "done"), "done\n");
  EXPECT_THAT(vantrelTest::readFile(out + "alignment.phy"), StartsWith("6 40\n"));

  const std::vector<std::string> sites = lines(vantrelTest::readFile(out + "sites.tsv"));
  ASSERT_EQ(sites.size(), 41u);
  EXPECT_EQ(sites[0], "site\ttrue_rate\tmcmc_mean\tmcmc_lower\tmcmc_upper\tnj_mean\tmodel_mean");
  // The true rates of sites.tsv are those of true-rates.tsv, their mean 1.
  const std::vector<std::string> truth = lines(vantrelTest::readFile(out + "true-rates.tsv"));
  ASSERT_EQ(truth.size(), 41u);
  double sum = 0.0;
  for (std::size_t i = 1; i < sites.size(); ++i) {
    const std::vector<std::string> row = fields(sites[i]);
    ASSERT_EQ(row.size(), 7u);
    EXPECT_EQ(row[0] + '\t' + row[1], truth[i]);
    sum += std::stod(row[1]);
    EXPECT_LE(std::stod(row[3]), std::stod(row[2]));
    EXPECT_GE(std::stod(row[4]), std::stod(row[2]));
  }
  EXPECT_NEAR(sum / 40.0, 1.0, 1e-6);

  const std::vector<std::string> summary = lines(vantrelTest::readFile(out + "summary.tsv"));
  ASSERT_EQ(summary.size(), 4u);
  EXPECT_EQ(summary[0],
            "tree\talpha\tpositions\tmodel\tcategories\treplicate\tseed\testimator\tpearson\tspearman\trmse\t"
            "alpha_estimate\tcoverage\tsteps\twall_seconds");
  const std::vector<std::string> mcmc = fields(summary[1]);
  ASSERT_EQ(mcmc.size(), 15u);
  EXPECT_EQ(std::vector<std::string>(mcmc.begin(), mcmc.begin() + 8),
            (std::vector<std::string>{"modelTree.txt", "0.5", "40", "JTT", "0", "2", "7", "mcmc"}));
  EXPECT_EQ(mcmc[13], "160");  // two chains of 20 burn-in and 60 inference steps
  const double coverage = std::stod(mcmc[12]);
  EXPECT_GE(coverage, 0.0);
  EXPECT_LE(coverage, 1.0);
  const std::vector<std::string> nj = fields(summary[2]);
  const std::vector<std::string> model = fields(summary[3]);
  EXPECT_EQ(nj[7], "nj");
  EXPECT_EQ(model[7], "model");
  EXPECT_EQ(nj[12], "NA");
  EXPECT_EQ(nj[13], "NA");
  EXPECT_EQ(model[11], "0.5");  // the true alpha
  // The estimators follow the truth on a six-taxon tree.
  for (const auto& row : {mcmc, nj, model}) EXPECT_GT(std::stod(row[8]), 0.3) << row[7];
}

// The same seed and replicate repeat every file (the wall time aside),
// whatever the number of threads; another replicate gives another alignment.
TEST(studyCommandTest, SameSeedAndReplicateRepeatTheFiles) {
  vantrelTest::ScratchDir dir;
  ASSERT_EQ(runStudy(dir, shortStudy("a", "--replicate 1 --sim-categories 4 --threads 1")).status, 0);
  ASSERT_EQ(runStudy(dir, shortStudy("b", "--replicate 1 --sim-categories 4 --threads 2")).status, 0);
  ASSERT_EQ(runStudy(dir, shortStudy("c", "--replicate 2 --sim-categories 4")).status, 0);
  for (const char* name : {"alignment.phy", "true-rates.tsv", "sites.tsv"})
    EXPECT_EQ(vantrelTest::readFile(dir.file(std::string("a/") + name)),
              vantrelTest::readFile(dir.file(std::string("b/") + name)))
        << name;
  EXPECT_EQ(withoutWallTime(vantrelTest::readFile(dir.file("a/summary.tsv"))),
            withoutWallTime(vantrelTest::readFile(dir.file("b/summary.tsv"))));
  EXPECT_NE(vantrelTest::readFile(dir.file("a/alignment.phy")), vantrelTest::readFile(dir.file("c/alignment.phy")));
}

// The sound sampler (the default --mcmc) with a fixed number of steps: the
// files repeat whatever the number of threads (of the chains and of their
// likelihoods), and every step is counted.
TEST(studyCommandTest, TheSoundSamplerRepeatsAcrossThreads) {
  vantrelTest::ScratchDir dir;
  const std::string study = "--tree '" + modelTree + "' --positions 30 --burnin 100 --steps 200 --thin 10 --chains 2 ";
  const Result first = runStudy(dir, study + "--threads 1 --out a");
  ASSERT_EQ(first.status, 0);
  // No stopping rule ran: the steps were asked for, not a failure to converge.
  EXPECT_THAT(first.err, HasSubstr("vantrel-study: the sound sampler ran the 200 steps asked for after the burn-in "
                                   "(300 steps per chain)\n"));
  ASSERT_EQ(runStudy(dir, study + "--threads 2 --mcmc sound --out b").status, 0);
  // Four threads: two for each chain's likelihood.
  ASSERT_EQ(runStudy(dir, study + "--threads 4 --out c").status, 0);
  EXPECT_EQ(vantrelTest::readFile(dir.file("a/sites.tsv")), vantrelTest::readFile(dir.file("b/sites.tsv")));
  EXPECT_EQ(vantrelTest::readFile(dir.file("a/sites.tsv")), vantrelTest::readFile(dir.file("c/sites.tsv")));
  const std::string summary = vantrelTest::readFile(dir.file("a/summary.tsv"));
  EXPECT_EQ(withoutWallTime(summary), withoutWallTime(vantrelTest::readFile(dir.file("b/summary.tsv"))));
  EXPECT_EQ(withoutWallTime(summary), withoutWallTime(vantrelTest::readFile(dir.file("c/summary.tsv"))));
  const std::vector<std::string> mcmc = fields(lines(summary)[1]);
  EXPECT_EQ(mcmc[7], "mcmc");
  EXPECT_EQ(mcmc[13], "600");  // two chains of 100 burn-in and 200 sampling steps
  EXPECT_NE(mcmc[12], "NA");
}

// Lengths other than vantrel's 150, down to one position, and the 12-taxon
// tree with a nucleotide model, starting from the model tree.
TEST(studyCommandTest, OtherLengthsTreesAndModelsSucceed) {
  vantrelTest::ScratchDir dir;
  for (const char* length : {"1", "7", "333"}) {
    const Result r = runStudy(dir, shortStudy(std::string("len") + length, std::string("--positions ") + length));
    EXPECT_EQ(r.status, 0) << length << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / (std::string("len") + length) / "done")) << length;
  }
  const Result r = runStudy(dir, "--tree '" + std::string(VANTREL_EXAMPLES_DIR) +
                                     "/tree12.txt' --model JC --start-tree model --mcmc specified --burnin 10 "
                                     "--steps 20 --thin 5 --positions 50 --out t12");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(vantrelTest::readFile(dir.file("t12/alignment.phy")), StartsWith("12 50\n"));
  EXPECT_THAT(vantrelTest::readFile(dir.file("t12/summary.tsv")), HasSubstr("tree12.txt\t1\t50\tJC\t0\t0\t20240101\tmcmc"));
}

// Bad parameters and model trees stop with status 1 and one message naming
// the parameter (or the file) and the bound, before anything is simulated
// and before the output folder is made.
TEST(studyCommandTest, BadParametersStopWithTheirMessages) {
  vantrelTest::ScratchDir dir;
  vantrelTest::writeFile(dir.file("bare.tree"), "((A,B),(C,D),E);\n");
  vantrelTest::writeFile(dir.file("two.tree"), "(A:0.1,B:0.2);\n");
  vantrelTest::writeFile(dir.file("negative.tree"), "((A:0.1,B:0.2):-0.05,(C:0.1,D:0.1):0.1,E:0.3);\n");
  vantrelTest::writeFile(dir.file("long.tree"), "((A:0.1,B:1e308):0.2,(C:0.1,D:0.1):0.1,E:0.3);\n");
  vantrelTest::writeFile(dir.file("nan.tree"), "((A:0.1,B:0.2):0.2,\n(C:0.1,D:nan):0.1,E:0.3);\n");
  vantrelTest::writeFile(dir.file("blanks.tree"), "(('A b':0.1,A_b:0.2):0.2,(C:0.1,D:0.1):0.1,E:0.3);\n");
  const std::string good = "--tree '" + modelTree + "' --mcmc specified --out out ";
  const std::string alphaRange =
      "vantrel-study: --alpha: must be a number from 0.01 to 300 (the shapes whose categories the gamma code "
      "computes), not ";
  const std::string help = "\nRun with --help for more information.\n";
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {good + "--alpha 0", alphaRange + "0" + help},
      {good + "--alpha -1.5", alphaRange + "-1.5" + help},
      {good + "--alpha 0.001", alphaRange + "0.001" + help},
      {good + "--alpha 1e300", alphaRange + "1e300" + help},
      {good + "--alpha inf", alphaRange + "inf" + help},
      {good + "--alpha nan", alphaRange + "nan" + help},
      {good + "--categories 1", "vantrel-study: --categories: must be a whole number of at least 2, not 1" + help},
      {good + "--categories 0", "vantrel-study: --categories: must be a whole number of at least 2, not 0" + help},
      {good + "--posterior-categories 1",
       "vantrel-study: --posterior-categories: must be a whole number of at least 2, not 1" + help},
      {good + "--categories 8 --posterior-categories 8",
       "\nvantrel-study: --posterior-categories is the old name of --categories: give only --categories\n"},
      {good + "--sim-categories -1", "vantrel-study: --sim-categories: must be a whole number of at least 0, not -1" + help},
      {good + "--branch-prior exp:0",
       "vantrel-study: --branch-prior: must be exp:MEAN with a MEAN above 0, not exp:0" + help},
      {good + "--weights NNI=1,MOVE=2",
       "\nvantrel-study: --weights: there is no move \"MOVE\"; the moves are branch, tree-length, NNI, alpha, SPR, "
       "matrix, eSPR, rates, freqs, kappa, pinv, rate-ratio\n"},
      {good + "--alpha-prior gamma:2",
       "vantrel-study: --alpha-prior: must be exp:MEAN (exponential), or a bare MEAN for exp:MEAN, not gamma:2" + help},
      {"--tree two.tree --out out", "\nThe tree file two.tree has 2 leaves: a study needs a tree of at least 3 leaves\n"},
      {"--tree negative.tree --out out",
       "\nThe tree file negative.tree has the negative branch length -0.05 (the branch above the subtree of A, B): the "
       "simulation needs lengths of 0 or more\n"},
      {"--tree long.tree --out out",
       "\nThe tree file long.tree has the branch length 1e+308 (the branch above the leaf B): the simulation takes "
       "lengths up to 1000 expected substitutions per site\n"},
      {"--tree nan.tree --out out",
       "\nnan.tree, line 2: the branch length \"nan\" is not a finite number; expected a branch length\n"},
      {"--tree blanks.tree --out out",
       "\nThe tree file blanks.tree names the leaves \"A b\" and \"A_b\", which are one name (A_b) once blanks are "
       "written as underscores for the PHYLIP alignment\n"},
      {good + "--positions 0", "vantrel-study: --positions: must be a whole number of at least 1, not 0" + help},
      {"--tree bare.tree --mcmc specified --out out",
       "\nThe tree file bare.tree has a branch without a length: the simulation needs a length on every branch\n"},
      {"--tree missing.tree --mcmc specified --out out", "\nCould not open the tree file missing.tree\n"},
      {good + "--model XYZ", "\nUnknown model XYZ: the models are "},
      {good + "--mcmc fast", "--mcmc: fast not in {sound,specified}"},
      {"--mcmc specified --out out", "vantrel-study: the model tree is missing: give --tree FILE or --random-tree TAXA" + help},
      {good + "--random-tree 5", "vantrel-study: --tree excludes --random-tree" + help},
      {good + "--tree-length 2", "vantrel-study: --tree-length requires --random-tree" + help},
      {"--random-tree 2 --out out", "vantrel-study: --random-tree: must be a whole number of at least 3, not 2" + help},
      {"--random-tree 5 --tree-length -1 --out out",
       "vantrel-study: --tree-length: must be a number above 0 and at most 1000 (the longest branch a model tree may "
       "have), not -1" + help},
      {"--random-tree 5 --tree-length 1e308 --out out",
       "vantrel-study: --tree-length: must be a number above 0 and at most 1000 (the longest branch a model tree may "
       "have), not 1e308" + help},
      {"--random-tree 5 --death-rate 1 --out out", "vantrel-study: --death-rate: must be a number in [0, 1), not 1" + help},
      {good + "--sim-model XYZ", "\nUnknown simulation model XYZ (--sim-model): the models are JTT, "},
      {good + "--sim-model JC",
       "\nThe simulation model JC (--sim-model) is a model of nucleotides and the inference model JTT of amino acids: "
       "they must describe the same characters\n"},
      {good + "--model GTR --sim-kappa 3", "\n--sim-kappa is a parameter of K80 and HKY, not of the simulation model GTR\n"},
      {good + "--model HKY --sim-kappa 0", "\n--sim-kappa must be a number from 0.001 to 1000, but it is 0\n"},
      {good + "--model HKY --sim-rates 1,2,3,4,5,6", "\n--sim-rates are a parameter of GTR, not of the simulation model HKY\n"},
      {good + "--model K80 --sim-freqs 0.1,0.2,0.3,0.4",
       "\n--sim-freqs are a parameter of F81, HKY, GTR and the amino-acid models, not of the simulation model K80\n"},
      {good + "--model HKY --sim-freqs 0.5,0.5",
       "\n--sim-freqs must be 4 positive numbers separated by commas (A, C, G, T), but it is 0.5,0.5\n"},
      {good + "--model HKY --sim-freqs 0.5,0.5,0.5,0.5", "\n--sim-freqs must sum to 1, but they sum to 2\n"},
      {good + "--model GTR --sim-rates 1,2,x,4,5,6",
       "\n--sim-rates must be 6 positive numbers separated by commas (A<->C, A<->G, A<->T, C<->G, C<->T, G<->T), but "
       "it is 1,2,x,4,5,6\n"},
      {good + "--model GTR+I",
       "\nThe model GTR+I (--model) has invariable sites (+I), which vantrel-study neither simulates nor estimates\n"},
      {good + "--model HKY --sim-model GTR --sim-rates 1,2,3,4,5,6",
       "\nThe inference model HKY (--model) cannot hold the parameters of the simulation model GTR, and vantrel-study "
       "takes them from the simulation: choose an inference model that contains it, or one without parameters\n"},
      {good + "--model JTT --sim-model LG+X", "\nUnknown model LG+X: +X is unknown or repeated"},
  };
  for (const auto& c : cases) {
    const Result r = runStudy(dir, c.arguments);
    EXPECT_EQ(r.status, 1) << c.arguments;
    EXPECT_THAT(r.err, HasSubstr(c.message)) << c.arguments;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out")) << c.arguments;
  }
  // A file where the output folder, or a folder above it, would be.
  vantrelTest::writeFile(dir.file("afile"), "x\n");
  for (const std::string& out : {std::string("afile"), std::string("afile/sub")}) {
    const Result blocked = runStudy(dir, "--tree '" + modelTree + "' --mcmc specified --out " + out);
    EXPECT_EQ(blocked.status, 1) << out;
    EXPECT_EQ(blocked.err, "\nCould not make the output folder " + out + ": afile is a file, not a folder\n") << out;
    EXPECT_EQ(vantrelTest::readFile(dir.file("afile")), "x\n");
  }
  // The unknown model's message lists the models and ends there.
  const Result r = runStudy(dir, good + "--model XYZ");
  EXPECT_THAT(r.err, HasSubstr("JTT"));
  EXPECT_THAT(r.err, EndsWith("\n"));
}

// A random tree: drawn from the replicate's stream after the rates (so the
// rates are those of a tree file's study of the same seed and replicate),
// written to model-tree.nwk with the taxa and the length asked, the same
// for the same seed; its name stands in the tree column.
TEST(studyCommandTest, ARandomTreeOfTheTaxaAndLengthAskedRepeatsFromItsSeed) {
  vantrelTest::ScratchDir dir;
  const std::string random = "--mcmc specified --burnin 20 --steps 60 --thin 5 --positions 40 --seed 3 --replicate 1 "
                             "--random-tree 9 --tree-length 1.5 ";
  ASSERT_EQ(runStudy(dir, random + "--out a").status, 0);
  ASSERT_EQ(runStudy(dir, random + "--out b --threads 2").status, 0);
  ASSERT_EQ(runStudy(dir, random + "--out c --death-rate 0.5").status, 0);
  ASSERT_EQ(runStudy(dir, shortStudy("file", "--positions 40 --seed 3 --replicate 1")).status, 0);
  for (const char* name : {"model-tree.nwk", "alignment.phy", "true-rates.tsv", "sites.tsv"})
    EXPECT_EQ(vantrelTest::readFile(dir.file(std::string("a/") + name)),
              vantrelTest::readFile(dir.file(std::string("b/") + name)))
        << name;
  EXPECT_EQ(withoutWallTime(vantrelTest::readFile(dir.file("a/summary.tsv"))),
            withoutWallTime(vantrelTest::readFile(dir.file("b/summary.tsv"))));
  EXPECT_EQ(vantrelTest::readFile(dir.file("a/true-rates.tsv")), vantrelTest::readFile(dir.file("file/true-rates.tsv")));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "file" / "model-tree.nwk"));

  const std::string newick = vantrelTest::readFile(dir.file("a/model-tree.nwk"));
  EXPECT_NE(newick, vantrelTest::readFile(dir.file("c/model-tree.nwk")));
  double total = 0.0;
  int branches = 0;
  for (std::size_t at = newick.find(':'); at != std::string::npos; at = newick.find(':', at + 1), ++branches)
    total += std::stod(newick.substr(at + 1));
  EXPECT_EQ(branches, 2 * 9 - 2);
  EXPECT_NEAR(total, 1.5, 1e-8);
  for (int leaf = 1; leaf <= 9; ++leaf) EXPECT_THAT(newick, HasSubstr("t" + std::to_string(leaf) + ":"));
  EXPECT_THAT(vantrelTest::readFile(dir.file("a/alignment.phy")), StartsWith("9 40\n"));
  EXPECT_THAT(vantrelTest::readFile(dir.file("a/summary.tsv")), HasSubstr("\nyule9-L1.5\t1\t40\tJTT\t0\t1\t3\tmcmc\t"));
  EXPECT_THAT(vantrelTest::readFile(dir.file("c/summary.tsv")), HasSubstr("\nbd9-L1.5-d0.5\t1\t40\tJTT\t0\t1\t3\tnj\t"));
}

// --sim-model simulates under one model and infers under another: the
// alignment is the one --model of the simulation's model writes, the
// estimates differ from it, and summary.tsv gains the sim_model column.
TEST(studyCommandTest, ASimulationModelApartFromTheInferenceModel) {
  vantrelTest::ScratchDir dir;
  ASSERT_EQ(runStudy(dir, shortStudy("wrong", "--model WAG --sim-model JTT")).status, 0);
  ASSERT_EQ(runStudy(dir, shortStudy("jtt", "--model JTT")).status, 0);
  ASSERT_EQ(runStudy(dir, shortStudy("wag", "--model WAG")).status, 0);
  ASSERT_EQ(runStudy(dir, shortStudy("same", "--model WAG --sim-model wag")).status, 0);
  EXPECT_EQ(vantrelTest::readFile(dir.file("wrong/alignment.phy")), vantrelTest::readFile(dir.file("jtt/alignment.phy")));
  EXPECT_NE(vantrelTest::readFile(dir.file("wrong/alignment.phy")), vantrelTest::readFile(dir.file("wag/alignment.phy")));
  EXPECT_NE(vantrelTest::readFile(dir.file("wrong/sites.tsv")), vantrelTest::readFile(dir.file("jtt/sites.tsv")));
  const std::vector<std::string> summary = lines(vantrelTest::readFile(dir.file("wrong/summary.tsv")));
  ASSERT_EQ(summary.size(), 4U);
  EXPECT_THAT(summary[0], StartsWith("tree\talpha\tpositions\tmodel\tsim_model\tcategories\treplicate\t"));
  EXPECT_THAT(summary[1], StartsWith("modelTree.txt\t1\t150\tWAG\tJTT\t0\t0\t20240101\tmcmc\t"));
  // The simulation's model named the same as the inference's: no column.
  EXPECT_EQ(withoutWallTime(vantrelTest::readFile(dir.file("same/summary.tsv"))),
            withoutWallTime(vantrelTest::readFile(dir.file("wag/summary.tsv"))));
}

// DNA models with parameters: the simulation takes --sim-kappa and
// --sim-freqs, the summary names them, and +F infers under the simulated
// alignment's frequencies; the sound sampler runs on them too.
TEST(studyCommandTest, DnaModelsWithTheSimulationsParameters) {
  vantrelTest::ScratchDir dir;
  ASSERT_EQ(runStudy(dir, shortStudy("hky", "--model HKY --sim-kappa 4 --sim-freqs 0.3,0.2,0.2,0.3 --positions 2000"))
                .status,
            0);
  ASSERT_EQ(runStudy(dir, shortStudy("f81", "--model F81+F --sim-model HKY --sim-kappa 4 --sim-freqs "
                                            "0.3,0.2,0.2,0.3 --positions 2000"))
                .status,
            0);
  const std::string sound = "--tree '" + modelTree + "' --positions 60 --burnin 50 --steps 100 --thin 10 --chains 1 "
                            "--model GTR --sim-rates 1,4,1,1,4,1 --out gtr";
  ASSERT_EQ(runStudy(dir, sound).status, 0);
  // The same simulation (the same seed and model), inferred under another model.
  EXPECT_EQ(vantrelTest::readFile(dir.file("hky/alignment.phy")), vantrelTest::readFile(dir.file("f81/alignment.phy")));
  const std::vector<std::string> hky = lines(vantrelTest::readFile(dir.file("hky/summary.tsv")));
  EXPECT_THAT(hky[1], StartsWith("modelTree.txt\t1\t2000\tHKY\tHKY{4}+F{0.3,0.2,0.2,0.3}\t0\t"));
  const std::vector<std::string> f81 = lines(vantrelTest::readFile(dir.file("f81/summary.tsv")));
  EXPECT_THAT(f81[1], StartsWith("modelTree.txt\t1\t2000\tF81+F\tHKY{4}+F{0.3,0.2,0.2,0.3}\t0\t"));
  const std::vector<std::string> gtr = lines(vantrelTest::readFile(dir.file("gtr/summary.tsv")));
  EXPECT_THAT(gtr[1], StartsWith("modelTree.txt\t1\t60\tGTR\tGTR{1,4,1,1,4,1}+F{0.25,0.25,0.25,0.25}\t0\t"));
  // The alignment is DNA, its frequencies near the simulation's.
  const std::string alignment = vantrelTest::readFile(dir.file("hky/alignment.phy"));
  std::vector<double> counts(4, 0.0);
  for (const std::string& line : lines(alignment)) {
    if (line.find(' ') == std::string::npos) continue;
    for (const char c : line.substr(line.rfind(' ') + 1)) {
      const std::size_t at = std::string("ACGT").find(c);
      if (at != std::string::npos) counts[at] += 1.0;
    }
  }
  const double total = counts[0] + counts[1] + counts[2] + counts[3];
  EXPECT_EQ(total, 6.0 * 2000.0);
  EXPECT_NEAR(counts[0] / total, 0.3, 0.03);
  EXPECT_NEAR(counts[1] / total, 0.2, 0.03);
}

// The model tree is read as vantrel-rates reads a starting tree: supports,
// labels, comments, quoted names and NEXUS files; of several trees the
// first, said so. Names with blanks go into the alignment with
// underscores.
TEST(studyCommandTest, ModelTreesAreReadAsTheRatesProgramReadsStartingTrees) {
  vantrelTest::ScratchDir dir;
  const struct {
    std::string file;
    std::string text;
    std::string said;  // on standard error, before the simulation's line
  } cases[] = {
      {"supports.tree", "[&R] ((Human:0.061,Mouse:0.094)0.95:0.052,(Chicken:0.138,Xenopus:0.172)'clade b':0.046,"
                        "(Zebrafish:0.243,Drosophila:0.512)[&prob=1.0]:0.118);\n", ""},
      {"quoted.tree", "(('Homo sapiens':0.061,'Mus musculus':0.094):0.052,(Chicken:0.138,Xenopus:0.172):0.046,"
                      "(Zebrafish:0.243,Drosophila:0.512):0.118);\n",
       "vantrel-study: 2 leaf names of quoted.tree with blanks, written with underscores (PHYLIP names hold no "
       "blanks): \"Homo sapiens\" as Homo_sapiens, ...\n"},
      {"several.nex", "#NEXUS\nbegin trees;\n translate 1 Human, 2 Mouse, 3 Chicken, 4 Xenopus, 5 Zebrafish, 6 Drosophila;\n"
                      " tree a = [&U] ((1:0.061,2:0.094):0.052,(3:0.138,4:0.172):0.046,(5:0.243,6:0.512):0.118);\n"
                      " tree b = [&U] ((1:1,2:1):1,(3:1,4:1):1,(5:1,6:1):1);\nend;\n",
       "vantrel-study: several.nex holds 2 trees; the first is the model tree\n"},
  };
  std::string alignment;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    vantrelTest::writeFile(dir.file(c.file), c.text);
    const Result r = runStudy(dir, "--tree " + c.file + " --mcmc specified --burnin 20 --steps 60 --thin 5 --out " +
                                       c.file + ".out");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, StartsWith(c.said + "vantrel-study: simulating 150 positions along " + c.file + "\n"));
    const std::string written = vantrelTest::readFile(dir.file(c.file + ".out/alignment.phy"));
    // The same tree gives the same alignment as examples/modelTree.txt.
    if (c.file != "quoted.tree") {
      if (alignment.empty()) {
        ASSERT_EQ(runStudy(dir, shortStudy("example")).status, 0);
        alignment = vantrelTest::readFile(dir.file("example/alignment.phy"));
      }
      EXPECT_EQ(written, alignment);
    } else {
      EXPECT_THAT(written, HasSubstr("\nHomo_sapiens "));
      EXPECT_THAT(written, HasSubstr("\nMus_musculus "));
    }
  }
}

// A study that ends before it is complete removes the folders it made for
// its output, once they are empty.
TEST(studyCommandTest, AStoppedStudyLeavesNoFolderItMade) {
  vantrelTest::ScratchDir dir;
  vantrelTest::backgroundProgram run(dir.path(), VANTREL_STUDY_EXECUTABLE,
                                     "--tree '" + modelTree +
                                         "' --mcmc specified --burnin 20 --steps 100000000 --thin 5 --out new/a/b");
  ASSERT_TRUE(run.waitForFile("new/a/b/.vantrel.lock"));
  ASSERT_TRUE(run.waitForFile("bg-stderr.txt", "chain(s), --mcmc"));
  EXPECT_EQ(run.stop(SIGTERM).status, 143);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "new"));
}

TEST(studyCommandTest, HelpEndsWithZero) {
  vantrelTest::ScratchDir dir;
  const Result r = runStudy(dir, "--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, HasSubstr("--sim-categories"));
  EXPECT_THAT(r.out, HasSubstr("deprecated: the old name of --categories"));
  EXPECT_THAT(r.out, HasSubstr("streamSeed(seed, replicate)"));
}

// --version, in the form of vantrel-rates --version, needs no other option.
TEST(studyCommandTest, VersionEndsWithZeroInTheFormOfTheRatesProgram) {
  vantrelTest::ScratchDir dir;
  const Result study = runStudy(dir, "--version");
  const Result rates = vantrelTest::runProgram(dir, VANTREL_RATES_PROGRAM, "--version");
  EXPECT_EQ(study.status, 0);
  EXPECT_EQ(study.out, std::string("vantrel-study ") + VANTREL_VERSION + "\n");
  EXPECT_EQ(study.err, "");
  EXPECT_EQ(rates.out, std::string("vantrel-rates ") + VANTREL_VERSION + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
}

// The options both programs share read alike: the same defaults of the
// seed, the chains and the threads, and the same refusal of a value out of
// range; --quiet leaves standard error to the errors.
TEST(studyCommandTest, TheSharedOptionsReadAsInTheRatesProgram) {
  vantrelTest::ScratchDir dir;
  const Result studyHelp = runStudy(dir, "--help");
  const Result ratesHelp = vantrelTest::runProgram(dir, VANTREL_RATES_PROGRAM, "--help");
  for (const char* shown : {"--seed INT=20240101", "--chains INT:INT>=1=4", "[default: the cores it may run on]"}) {
    EXPECT_THAT(studyHelp.out, HasSubstr(shown));
    EXPECT_THAT(ratesHelp.out, HasSubstr(shown));
  }
  const Result study = runStudy(dir, "--tree '" + modelTree + "' --out out --chains 0");
  const Result rates = vantrelTest::runProgram(dir, VANTREL_RATES_PROGRAM, "-s x.phy --chains 0");
  EXPECT_EQ(study.status, 1);
  EXPECT_EQ(rates.status, 1);
  const std::string refusal = ": --chains: must be a whole number of at least 1, not 0\nRun with --help for more information.\n";
  EXPECT_EQ(study.err, "vantrel-study" + refusal);
  EXPECT_EQ(rates.err, "vantrel-rates" + refusal);
  const Result quiet = runStudy(dir, shortStudy("quiet", "--positions 20 -q"));
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "quiet" / "done"));
}

// --categories is the likelihood's (the simulation's are --sim-categories):
// it changes the estimates, not the simulated rates nor the alignment; its
// old name --posterior-categories gives the same files, with a note.
TEST(studyCommandTest, CategoriesAreTheLikelihoodsAndTheOldNameGivesTheSameFiles) {
  vantrelTest::ScratchDir dir;
  const std::string common = "--positions 40 --seed 3 --sim-categories 4 ";
  ASSERT_EQ(runStudy(dir, shortStudy("new", common + "--categories 8")).status, 0);
  const Result old = runStudy(dir, shortStudy("old", common + "--posterior-categories 8"));
  ASSERT_EQ(old.status, 0) << old.err;
  EXPECT_THAT(old.err, StartsWith("vantrel-study: --posterior-categories is the old name of --categories, which it "
                                  "sets\n"));
  ASSERT_EQ(runStudy(dir, shortStudy("default", common)).status, 0);
  ASSERT_EQ(runStudy(dir, shortStudy("continuous", "--positions 40 --seed 3 --categories 8")).status, 0);
  const auto file = [&](const std::string& study, const std::string& name) {
    return vantrelTest::readFile(dir.file(study + "/" + name));
  };
  for (const char* name : {"alignment.phy", "true-rates.tsv", "sites.tsv"}) EXPECT_EQ(file("new", name), file("old", name)) << name;
  EXPECT_EQ(withoutWallTime(file("new", "summary.tsv")), withoutWallTime(file("old", "summary.tsv")));
  EXPECT_EQ(file("new", "alignment.phy"), file("default", "alignment.phy"));
  EXPECT_EQ(file("new", "true-rates.tsv"), file("default", "true-rates.tsv"));
  EXPECT_NE(file("new", "sites.tsv"), file("default", "sites.tsv"));
  EXPECT_NE(file("new", "true-rates.tsv"), file("continuous", "true-rates.tsv"));
  // summary.tsv's categories column is the simulation's.
  EXPECT_EQ(fields(lines(file("new", "summary.tsv"))[1])[4], "4");
  EXPECT_EQ(fields(lines(file("continuous", "summary.tsv"))[1])[4], "0");
}

// A rerun stopped by a signal writes nothing of its study (the earlier files
// stay, the done marker aside, and no temporary or lock file is left); while
// it runs, a second study on the same folder stops at once.
TEST(studyCommandTest, AStoppedRerunKeepsTheEarlierFilesAndALockedFolderStopsASecondStudy) {
  vantrelTest::ScratchDir dir;
  ASSERT_EQ(runStudy(dir, shortStudy("out")).status, 0);
  const auto contents = [&] {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "out"))
      files.emplace_back(entry.path().filename().string(), vantrelTest::readFile(entry.path().string()));
    std::sort(files.begin(), files.end());
    return files;
  };
  auto earlier = contents();
  ASSERT_EQ(earlier.size(), 5u);
  std::erase_if(earlier, [](const auto& file) { return file.first == "done"; });
  const struct {
    int signal;
    int status;
    std::string name;
    std::string sampler;
  } cases[] = {{SIGTERM, 143, "SIGTERM", "specified"}, {SIGINT, 130, "SIGINT", "sound"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vantrelTest::backgroundProgram rerun(
        dir.path(), VANTREL_STUDY_EXECUTABLE,
        "--tree '" + modelTree + "' --mcmc " + c.sampler +
            " --burnin 20 --steps 100000000 --thin 5 --chains 2 --threads 2 --out out");
    ASSERT_TRUE(rerun.waitForFile("out/.vantrel.lock"));
    ASSERT_TRUE(rerun.waitForFile("bg-stderr.txt", "chain(s), --mcmc"));
    const Result second = runStudy(dir, shortStudy("out"));
    EXPECT_EQ(second.status, 1);
    EXPECT_THAT(second.err, EndsWith("\nAnother run is writing the folder out: process " + std::to_string(rerun.pid()) +
                                     " holds its lock file out/.vantrel.lock\n"));
    const Result stopped = rerun.stop(c.signal);
    EXPECT_EQ(stopped.status, c.status);
    // The chains on both threads stop.
    EXPECT_THAT(stopped.err, EndsWith("\nvantrel-study: stopped by " + c.name +
                                      " during the chains; complete: nothing; not written: every file of the study "
                                      "in out (earlier files there are left as they were, but for the done "
                                      "marker)\n"));
    EXPECT_EQ(contents(), earlier);
  }
}

// With --mcmc sound, --steps beyond --max-steps and a run that would take no
// sample are refused before the study starts; --mcmc specified keeps its
// own handling of the steps.
TEST(studyCommandTest, ContradictoryStepsOrChainsWithoutSamplesAreRefused) {
  const std::string noSample = "; the chains would take no sample\n";
  const struct {
    std::string words;
    std::string message;
  } cases[] = {
      {"--burnin 100 --steps 2000 --max-steps 500",
       "\nvantrel-study: --steps 2000 is more than --max-steps 500 (with --mcmc sound, --steps runs exactly that many steps after "
       "the burn-in): give one of the two\n"},
      {"--burnin 1000 --max-steps 500",
       "\nvantrel-study: --max-steps 500 counts the burn-in, and --burnin 1000 leaves no step for sampling: give --max-steps at "
       "least 1010" + noSample},
      {"--burnin 100 --steps 400 --thin 5000",
       "\nvantrel-study: --thin 5000 takes no sample in the 400 steps after the burn-in (--steps): give --thin at most 400 or "
       "--steps at least 5000" + noSample},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    vantrelTest::ScratchDir dir;
    const Result r = runStudy(dir, "--tree '" + modelTree + "' --mcmc sound --chains 2 --out out " + c.words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
  }
}

// The files of a rerun replace the earlier ones together or not at all: with
// a file-size limit (as a full disk) that the alignment and the true rates
// fit under but sites.tsv does not, the rerun of another seed writes none of
// them and says so; the earlier files stay (the done marker goes first).
TEST(studyCommandTest, AFailedWriteLeavesTheEarlierFilesOfTheStudy) {
  vantrelTest::ScratchDir dir;
  ASSERT_EQ(runStudy(dir, shortStudy("out", "--seed 1")).status, 0);
  const auto contents = [&] {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "out"))
      files.emplace_back(entry.path().filename().string(), vantrelTest::readFile(entry.path().string()));
    std::sort(files.begin(), files.end());
    return files;
  };
  auto earlier = contents();
  ASSERT_GT(std::filesystem::file_size(dir.path() / "out" / "sites.tsv"), 4096u);
  ASSERT_LT(std::filesystem::file_size(dir.path() / "out" / "alignment.phy"), 4096u);
  std::erase_if(earlier, [](const auto& file) { return file.first == "done"; });
  const std::string limited = "ulimit -f 8; exec " + vantrelTest::shellQuoted(VANTREL_STUDY_EXECUTABLE) + " " +
                              shortStudy("out", "--seed 2");
  const Result r = vantrelTest::runProgram(dir, "/bin/sh", "-c " + vantrelTest::shellQuoted(limited));
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, EndsWith("\nCould not write the file out/sites.tsv; nothing of this study was written; the "
                              "earlier files are unchanged, but for the done marker\n"));
  EXPECT_EQ(contents(), earlier);
}

// A model tree that the study would overwrite (a file of --out, by any
// name) is refused, and stays as it was.
TEST(studyCommandTest, AModelTreeAmongTheOutputsIsRefused) {
  vantrelTest::ScratchDir dir;
  std::filesystem::create_directory(dir.path() / "out");
  std::filesystem::copy_file(modelTree, dir.path() / "out" / "summary.tsv");
  std::filesystem::create_directory_symlink("out", dir.path() / "link");
  const std::string tree = vantrelTest::readFile(modelTree);
  for (const std::string given : {"out/summary.tsv", "link/summary.tsv"}) {
    SCOPED_TRACE(given);
    const Result r = runStudy(dir, "--tree " + given + " --burnin 20 --steps 50 --thin 5 --chains 2 --out out");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, EndsWith("\nout/summary.tsv: would overwrite the model tree (--tree) " + given +
                                "; choose another --out\n"));
    EXPECT_EQ(vantrelTest::readFile((dir.path() / "out" / "summary.tsv").string()), tree);
  }
}

// A closed pipe on standard output is a failed write too (status 1, not
// SIGPIPE).
TEST(studyCommandTest, AClosedPipeOnStandardOutputEndsWithOne) {
  vantrelTest::ScratchDir dir;
  vantrelTest::backgroundProgram help(dir.path(), VANTREL_STUDY_EXECUTABLE, "--help", true, true);
  const Result closed = help.wait();
  EXPECT_EQ(closed.signal, 0);
  EXPECT_EQ(closed.status, 1);
  EXPECT_THAT(closed.err, HasSubstr("vantrel-study: could not write the standard output (Broken pipe)"));
}

TEST(studyCommandTest, AFailedWriteToStandardOutputEndsWithOne) {
  vantrelTest::ScratchDir dir;
  const Result full = vantrelTest::runProgramIn(dir.path(), VANTREL_STUDY_EXECUTABLE, "--help", "/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_THAT(full.err, HasSubstr("vantrel-study: could not write the standard output ("));
}

// The long-run options of vantrel-rates reach the sound sampler of a study:
// their defaults said out loud change nothing, the trees file holds a tree
// every --tree-thin samples of every chain without changing the estimates,
// a burn-in fraction changes the estimates but not the steps, and the start
// improved by maximum likelihood is said and repeats on any threads.
TEST(studyCommandTest, TheLongRunOptionsReachTheSoundSampler) {
  vantrelTest::ScratchDir dir;
  const std::string study = "--tree '" + modelTree +
                            "' --mcmc sound --positions 40 --seed 5 --burnin 100 --steps 400 --thin 10 --chains 2 ";
  const auto summaryOf = [&](const std::string& out) {
    return withoutWallTime(vantrelTest::readFile(dir.file(out + "/summary.tsv")));
  };
  const auto sitesOf = [&](const std::string& out) { return vantrelTest::readFile(dir.file(out + "/sites.tsv")); };
  ASSERT_EQ(runStudy(dir, study + "--out plain").status, 0);
  ASSERT_EQ(runStudy(dir, study + "--burnin-fraction 0 --no-trees --start nj --out said").status, 0);
  EXPECT_EQ(sitesOf("said"), sitesOf("plain"));
  EXPECT_EQ(summaryOf("said"), summaryOf("plain"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "plain" / "mcmc.trees"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "said" / "mcmc.trees"));

  ASSERT_EQ(runStudy(dir, study + "--tree-thin 4 --out trees").status, 0);
  EXPECT_EQ(sitesOf("trees"), sitesOf("plain"));
  const std::vector<std::string> trees = lines(vantrelTest::readFile(dir.file("trees/mcmc.trees")));
  ASSERT_EQ(trees.size(), 20u);  // 40 samples of each of the 2 chains, one in 4
  for (const std::string& t : trees) {
    EXPECT_THAT(t, EndsWith(";"));
    EXPECT_EQ(std::count(t.begin(), t.end(), ','), 5) << t;  // the six leaves of the model tree
  }

  // 40 samples per chain: the blocks start at 0, 16 and 32, and the cut at
  // the largest start within half of them leaves the first 16 out.
  ASSERT_EQ(runStudy(dir, study + "--burnin-fraction 0.5 --out half").status, 0);
  EXPECT_NE(sitesOf("half"), sitesOf("plain"));
  const std::vector<std::string> plainMcmc = fields(lines(summaryOf("plain"))[1]);
  const std::vector<std::string> halfMcmc = fields(lines(summaryOf("half"))[1]);
  EXPECT_EQ(halfMcmc[13], plainMcmc[13]);  // the same steps
  EXPECT_NE(halfMcmc[11], plainMcmc[11]);  // another mean alpha, of the samples kept
  // the nj and model estimators do not depend on the sampler
  EXPECT_EQ(lines(summaryOf("half"))[2], lines(summaryOf("plain"))[2]);

  const Result ml = runStudy(dir, study + "--start ml --threads 1 --out ml1");
  ASSERT_EQ(ml.status, 0) << ml.err;
  EXPECT_THAT(ml.err, HasSubstr("vantrel-study: starting tree: maximum likelihood (JTT+G4, "));
  ASSERT_EQ(runStudy(dir, study + "--start ml --threads 2 --out ml2").status, 0);
  EXPECT_EQ(sitesOf("ml1"), sitesOf("ml2"));
  EXPECT_EQ(summaryOf("ml1"), summaryOf("ml2"));
  EXPECT_NE(sitesOf("ml1"), sitesOf("plain"));
}

TEST(studyCommandTest, BadLongRunOptionsAreRefused) {
  const std::string help = "\nRun with --help for more information.\n";
  const struct {
    std::string words;
    std::string message;
  } cases[] = {
      {"--burnin-fraction 1", "vantrel-study: --burnin-fraction: must be a number of at least 0 and below 1, not 1" + help},
      {"--burnin-fraction -0.1",
       "vantrel-study: --burnin-fraction: must be a number of at least 0 and below 1, not -0.1" + help},
      {"--tree-thin 0", "vantrel-study: --tree-thin: must be a whole number of at least 1, not 0" + help},
      {"--start far", "vantrel-study: --start: far not in {ml,nj}" + help},
      {"--tree-thin 2 --no-trees", "vantrel-study: --tree-thin excludes --no-trees" + help},
      {"--mcmc specified --tree-thin 2",
       "\nvantrel-study: --tree-thin is an option of --mcmc sound; the specified sampler keeps every sample and writes "
       "no trees\n"},
      {"--mcmc specified --burnin-fraction 0.25",
       "\nvantrel-study: --burnin-fraction is an option of --mcmc sound; the specified sampler keeps every sample and "
       "writes no trees\n"},
      {"--mcmc specified --start ml",
       "\nvantrel-study: --start ml is an option of --mcmc sound; the specified sampler starts from the --start-tree "
       "tree as it is\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    vantrelTest::ScratchDir dir;
    const Result r = runStudy(dir, "--tree '" + modelTree + "' --out out " + c.words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
  }
}
