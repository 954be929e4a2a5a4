// vantrel-rates run as users run it: the executable, its files and its
// messages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testSupport.h"

namespace {

using outcome = vantrelTest::programRun;

// Runs vantrel-rates in dir with the words given; the files of the caught
// streams are removed, so that the folder holds only what the program wrote.
outcome runRates(const vantrelTest::ScratchDir& dir, const std::vector<std::string>& words) {
  // Each word is quoted by itself, so a value with spaces or shell characters reaches the program
  // as one argument.
  std::string arguments;
  for (const std::string& w : words) arguments += " " + vantrelTest::shellQuoted(w);
  return vantrelTest::runProgram(dir, VANTREL_RATES_PROGRAM, arguments, false);
}

void copyData(const vantrelTest::ScratchDir& dir, const std::string& relative, const std::string& as) {
  // copy_file throws when the target exists, so a name can be used once per folder; a test that
  // needs the data twice takes another name or another folder.
  std::filesystem::copy_file(vantrelTest::dataPath(relative), dir.file(as));
}

// The names are sorted because a directory is listed in no particular order, and the tests compare
// two listings taken at different times. Subfolders are listed by name but not entered.
std::vector<std::string> filesIn(const vantrelTest::ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The rows of a tab-separated file, split into fields.
std::vector<std::vector<std::string>> table(const std::string& text) {
  // Row 0 is the header where the file has one, so data row i is at index i. A line without text
  // gives a row without fields, and a tab at the very end of a line adds no empty last field;
  // check the size of a row before indexing a file that may hold such lines.
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream fieldsIn(line);
    std::string field;
    while (std::getline(fieldsIn, field, '\t')) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

// A short run, enough to compare outputs.
const std::vector<std::string> shortRun = {"--burnin", "300", "--steps", "400", "--thin", "10", "--chains", "2", "-q"};

// The first list is taken by value, so shared lists such as shortRun stay unchanged; the added
// words come last on the command line.
std::vector<std::string> with(std::vector<std::string> words, const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

// The rows of a fasta file written as molphy (no tool among ours writes it).
std::string molphyOf(const std::string& fasta) {
  // Name and residues of each sequence, with residues wrapped over several lines joined into one
  // row.
  std::vector<std::pair<std::string, std::string>> records;
  std::istringstream in(fasta);
  std::string line;
  while (std::getline(in, line)) {
    // Lines before the first name are dropped. At least one name is needed, since the header below
    // reads the first record.
    if (!line.empty() && line[0] == '>')
      records.emplace_back(line.substr(1), "");
    else if (!records.empty())
      records.back().second += line;
  }
  // The header gives the number of sequences and their length. The length is that of the first
  // row, so the input must be aligned.
  std::string text = std::to_string(records.size()) + " " + std::to_string(records.front().second.size()) + "\n";
  for (const auto& [name, row] : records) text += name + "\n" + row + "\n";
  return text;
}

// A protein alignment of `count` sequences of `length` columns, each a copy
// of an earlier one (or of a random first) with about one change in 20
// columns: distances of a tree, neither 0 nor the bound. Fixed seed.
std::string relatedSequences(int count, int length) {
  const std::string residues = "ARNDCQEGHILKMFPSTWYV";
  std::uint64_t state = 20270103;
  const auto next = [&state](std::uint64_t below) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % below;
  };
  std::vector<std::string> rows;
  std::string text;
  for (int k = 0; k < count; ++k) {
    std::string row(static_cast<std::size_t>(length), 'A');
    if (k == 0) {
      for (char& c : row) c = residues[next(20)];
    } else {
      row = rows[next(static_cast<std::uint64_t>(k))];
      for (char& c : row)
        if (next(20) == 0) c = residues[next(20)];
    }
    rows.push_back(row);
    text += ">s" + std::to_string(k + 1) + "\n" + row + "\n";
  }
  return text;
}

TEST(ratesProgram, everyFormatOfOneAlignmentGivesTheSameRates) {
  struct group {
    std::vector<std::string> files;  // under tests/data/sequences
    bool molphy;                     // also as molphy, from the first (fasta) file
  };
  const std::vector<group> groups = {
      {{"nuc4_clustalo.fa", "nuc4_clustalo.aln", "nuc4_clustalo.phy", "nuc4_seqret.mase", "nuc4_seqret.nex"}, true},
      {{"prot5_clustalo.fa", "prot5_clustalo.aln", "prot5_seqret.mase", "prot5_seqret.nex"}, false},
  };
  for (const group& g : groups) {
    // A fresh folder for each group, so that no output of the other group can be read by mistake.
    vantrelTest::ScratchDir dir;
    std::vector<std::string> inputs = g.files;
    for (const std::string& file : g.files) copyData(dir, "sequences/" + file, file);
    if (g.molphy) {
      vantrelTest::writeFile(dir.file("molphy.txt"),
                             molphyOf(vantrelTest::readFile(vantrelTest::dataPath("sequences/" + g.files.front()))));
      inputs.push_back("molphy.txt");
    }
    // Empty until the first format has run; its rates are then the text that the others must equal
    // byte for byte. The check that rates is not empty keeps this test for "first" valid.
    std::string first;
    for (const std::string& file : inputs) {
      const outcome o = runRates(dir, with(shortRun, {"-s", file}));
      ASSERT_EQ(o.status, 0) << file << ": " << o.err;
      // Without --prefix the outputs are named after the alignment file with its ending, so
      // nuc4_clustalo.fa and nuc4_clustalo.aln write different files in the same folder.
      const std::string rates = vantrelTest::readFile(dir.file(file + ".rates.tsv"));
      ASSERT_FALSE(rates.empty()) << file;
      if (first.empty())
        first = rates;
      else
        EXPECT_EQ(rates, first) << file << " against " << inputs.front();
    }
  }
}

TEST(ratesProgram, oneThreadAndFourGiveTheSameFiles) {
  vantrelTest::ScratchDir dir;
  copyData(dir, "reference/stewart6.phy", "s.phy");
  // No --thin is given, so the counts below also pin the default of one sample every 10 steps.
  const std::vector<std::string> run = {"-s", "s.phy", "--burnin", "500", "--steps", "1000", "--chains", "4", "-q"};
  ASSERT_EQ(runRates(dir, with(run, {"--threads", "1", "--prefix", "one"})).status, 0);
  ASSERT_EQ(runRates(dir, with(run, {"--threads", "4", "--prefix", "four"})).status, 0);
  for (const std::string suffix :
       {".rates.tsv", ".trees", ".diagnostics.tsv", ".chain1.log", ".chain2.log", ".chain3.log", ".chain4.log"}) {
    const std::string one = vantrelTest::readFile(dir.file("one" + suffix));
    // Two empty texts would compare equal, so the reference must hold something first.
    ASSERT_FALSE(one.empty()) << suffix;
    EXPECT_EQ(one, vantrelTest::readFile(dir.file("four" + suffix))) << suffix;
  }
  // The layout: burn-in states left out, a sample every 10 steps.
  const auto log = table(vantrelTest::readFile(dir.file("one.chain1.log")));
  // 1000 steps / 10 = 100 samples, and the header line.
  ASSERT_EQ(log.size(), 101u);
  EXPECT_EQ(log[0], (std::vector<std::string>{"state", "lnL", "alpha", "TL"}));
  // States count from the start of the burn-in: the first sample is at 500 + 10 and the last at
  // 500 + 1000.
  EXPECT_EQ(log[1][0], "510");
  EXPECT_EQ(log[100][0], "1500");
  std::istringstream trees(vantrelTest::readFile(dir.file("one.trees")));
  std::string line;
  int lines = 0;
  while (std::getline(trees, line)) {
    ++lines;
    EXPECT_EQ(line.back(), ';');
  }
  // One file holds the trees of all the chains: 4 chains with 100 samples each, one tree to a
  // line.
  EXPECT_EQ(lines, 400);
  const auto rates = table(vantrelTest::readFile(dir.file("one.rates.tsv")));
  // 130 sites and the header, so the row index equals the site number.
  ASSERT_EQ(rates.size(), 131u);
  EXPECT_EQ(rates[0],
            (std::vector<std::string>{"site", "residue", "mean", "sd", "median", "lower95", "upper95", "map", "flag"}));
  EXPECT_EQ(rates[1][1], "K");  // the first sequence's first residue
  // Another seed gives other samples.
  ASSERT_EQ(runRates(dir, with(run, {"--seed", "7", "--prefix", "other"})).status, 0);
  // Shows that the samples depend on the seed at all; otherwise the equal files above would say
  // little about the threads.
  EXPECT_NE(vantrelTest::readFile(dir.file("other.chain1.log")), vantrelTest::readFile(dir.file("one.chain1.log")));
}

// A prior named in its two forms gives the same files, which P.log states;
// another prior gives other samples.
TEST(ratesProgram, thePriorsFormsAreOneAndTheLogStatesThem) {
  vantrelTest::ScratchDir dir;
  copyData(dir, "reference/stewart6.phy", "s.phy");
  const std::vector<std::string> run = {"-s", "s.phy", "--burnin", "200", "--steps", "400", "--chains", "2", "-q"};
  ASSERT_EQ(runRates(dir, with(run, {"--branch-prior", "0.2", "--alpha-prior", "3", "--prefix", "bare"})).status, 0);
  ASSERT_EQ(runRates(dir, with(run, {"--branch-prior", "EXP:0.2", "--alpha-prior", "exp:3", "--prefix", "named"})).status,
            0);
  ASSERT_EQ(runRates(dir, with(run, {"--prefix", "default"})).status, 0);
  for (const std::string suffix : {".rates.tsv", ".trees", ".chain1.log", ".chain2.log"})
    EXPECT_EQ(vantrelTest::readFile(dir.file("bare" + suffix)), vantrelTest::readFile(dir.file("named" + suffix)))
        << suffix;
  EXPECT_NE(vantrelTest::readFile(dir.file("bare.chain1.log")), vantrelTest::readFile(dir.file("default.chain1.log")));
  EXPECT_NE(vantrelTest::readFile(dir.file("named.log"))
                .find("\npriors: branch lengths exponential with mean 0.2, alpha exponential with mean 3, topologies "
                      "uniform\n"),
            std::string::npos);
  EXPECT_NE(vantrelTest::readFile(dir.file("default.log"))
                .find("\npriors: branch lengths gamma-Dirichlet: tree length gamma with shape 1 and rate 0.1 (mean "
                      "10), relative lengths Dirichlet with 1 for a leaf's branch and 1 x 1 for an inner one, alpha "
                      "exponential with mean 1, topologies uniform\n"),
            std::string::npos);
}

// --weights as NAME=WEIGHT pairs and as five numbers gives the same files;
// P.log lists every move with its weight and, per chain, its acceptance.
TEST(ratesProgram, theWeightsFormsAreOneAndTheLogListsEveryMove) {
  vantrelTest::ScratchDir dir;
  copyData(dir, "reference/stewart6.phy", "s.phy");
  const std::vector<std::string> run = {"-s", "s.phy", "--burnin", "200", "--steps", "400", "--chains", "2", "-q"};
  ASSERT_EQ(runRates(dir, with(run, {"--weights", "8,1,0,2,4", "--prefix", "numbers"})).status, 0);
  ASSERT_EQ(runRates(dir, with(run, {"--weights", "nni=0,SPR=4", "--prefix", "pairs"})).status, 0);
  for (const std::string suffix : {".rates.tsv", ".trees", ".chain1.log", ".chain2.log", ".diagnostics.tsv"})
    EXPECT_EQ(vantrelTest::readFile(dir.file("numbers" + suffix)), vantrelTest::readFile(dir.file("pairs" + suffix)))
        << suffix;
  const std::string log = vantrelTest::readFile(dir.file("pairs.log"));
  EXPECT_NE(log.find("\nmove weights: branch 8, tree length 1, NNI 0, alpha 2, SPR 4\n"), std::string::npos) << log;
  for (const std::string chain : {"1", "2"}) {
    const std::size_t at = log.find("\nchain " + chain + " acceptance: branch ");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string line = log.substr(at + 1, log.find('\n', at + 1) - at - 1);
    EXPECT_THAT(line, testing::MatchesRegex("chain . acceptance: branch [0-9]+/[0-9]+, tree length [0-9]+/[0-9]+, "
                                            "NNI 0/0, alpha [0-9]+/[0-9]+, SPR [0-9]+/[0-9]+"));
  }
}

// 120 sequences: the distances of the starting tree come in eight blocks of
// pairs, shared among the threads; the tree, and so every file, is the same.
TEST(ratesProgram, theStartingTreeOfManySequencesIsTheSameOnOneThreadAndFour) {
  vantrelTest::ScratchDir dir;
  vantrelTest::writeFile(dir.file("many.fasta"), relatedSequences(120, 60));
  const std::vector<std::string> run = {"-s", "many.fasta", "--burnin", "0", "--steps", "20", "--chains", "2", "-q"};
  ASSERT_EQ(runRates(dir, with(run, {"--threads", "1", "--prefix", "one"})).status, 0);
  ASSERT_EQ(runRates(dir, with(run, {"--threads", "4", "--prefix", "four"})).status, 0);
  for (const std::string suffix : {".rates.tsv", ".trees", ".chain1.log", ".chain2.log"}) {
    const std::string one = vantrelTest::readFile(dir.file("one" + suffix));
    ASSERT_FALSE(one.empty()) << suffix;
    EXPECT_EQ(one, vantrelTest::readFile(dir.file("four" + suffix))) << suffix;
  }
}

// The starting tree of a thousand sequences takes seconds: it shows its
// progress and a signal stops it at once, with nothing written.
TEST(ratesProgram, aSignalStopsTheStartingTreeAtOnceAndItShowsItsProgress) {
  const std::string alignment = relatedSequences(1000, 50);
  const struct {
    int signal;
    int status;
    std::string name;
  } cases[] = {{SIGINT, 130, "SIGINT"}, {SIGTERM, 143, "SIGTERM"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vantrelTest::ScratchDir dir;
    vantrelTest::writeFile(dir.file("many.fasta"), alignment);
    // Without the progress, the run ends by itself after one step.
    vantrelTest::backgroundProgram run(dir.path(), VANTREL_RATES_PROGRAM,
                                       "-s many.fasta --threads 1 --burnin 0 --steps 1 --thin 1");
    ASSERT_TRUE(run.waitForFile("bg-stderr.txt", "starting tree: distances  pairs "));
    const auto signalled = std::chrono::steady_clock::now();
    const outcome stopped = run.stop(c.signal);
    // a bound on the reaction (a pair takes microseconds), not a measure
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count(), 10.0);
    EXPECT_EQ(stopped.status, c.status);
    EXPECT_THAT(stopped.err, ::testing::MatchesRegex("(memory: [^\n]*\n)?(starting tree: distances  pairs [0-9]+ of 499500  elapsed "
                                                     "[0-9]+:[0-9][0-9]  left ~[0-9]+:[0-9][0-9]\n)+"
                                                     "vantrel-rates: stopped by " +
                                                     c.name +
                                                     " while building the starting tree; complete: nothing; "
                                                     "nothing written\n"));
    EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"bg-stderr.txt", "bg-stdout.txt", "many.fasta"}));
  }
}

TEST(ratesProgram, oneChainOnOneTwoAndFourThreadsGivesTheSameFiles) {
  // One chain: the budget goes to the likelihood's pattern blocks and
  // categories, with the same bytes.
  vantrelTest::ScratchDir dir;
  copyData(dir, "reference/stewart6.phy", "s.phy");
  // No -q here, as the line about chains and threads is read from standard output below.
  const std::vector<std::string> run = {"-s", "s.phy", "--burnin", "200", "--steps", "300", "--chains", "1"};
  for (const char* threads : {"1", "2", "4"}) {
    const outcome o = runRates(dir, with(run, {"--threads", threads, "--prefix", std::string("t") + threads}));
    ASSERT_EQ(o.status, 0) << o.err;
    // A single chain can use only one chain thread whatever the budget. The part on the
    // likelihood's threads appears from 2 threads on, so this text confirms that the extra threads
    // were handed to the likelihood and that the files compared below come from different set-ups.
    EXPECT_THAT(o.out, ::testing::HasSubstr(std::string(threads) == "1"
                                                ? "1 chains on 1 threads, seed"
                                                : std::string("1 chains on 1 threads, the likelihood of each on ") +
                                                      threads + ", seed"));
  }
  for (const std::string suffix : {".rates.tsv", ".trees", ".diagnostics.tsv", ".chain1.log"}) {
    const std::string one = vantrelTest::readFile(dir.file("t1" + suffix));
    ASSERT_FALSE(one.empty()) << suffix;
    EXPECT_EQ(vantrelTest::readFile(dir.file("t2" + suffix)), one) << suffix;
    EXPECT_EQ(vantrelTest::readFile(dir.file("t4" + suffix)), one) << suffix;
  }
}

TEST(ratesProgram, theExampleConverges) {
#ifdef VANTREL_SANITIZED_BUILD
  GTEST_SKIP() << "a run to convergence: too slow under the sanitizers, the release build runs it";
#endif
  vantrelTest::ScratchDir dir;
  copyData(dir, "reference/stewart6.phy", "lysozyme.phy");
  const outcome o = runRates(dir, {"-s", "lysozyme.phy", "-q"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("converged after"), std::string::npos) << o.out;
  const auto diagnostics = table(vantrelTest::readFile(dir.file("lysozyme.phy.diagnostics.tsv")));
  ASSERT_EQ(diagnostics.size(), 5u);
  for (std::size_t row = 1; row <= 3; ++row) {
    EXPECT_GE(std::stod(diagnostics[row][1]), 200.0) << diagnostics[row][0];
    EXPECT_LE(std::stod(diagnostics[row][2]), 1.01) << diagnostics[row][0];
    EXPECT_EQ(diagnostics[row][3], "pass");
  }
  EXPECT_EQ(diagnostics[4][0], "site_mean_rate");
  EXPECT_EQ(diagnostics[4][3], "pass");
  const std::string log = vantrelTest::readFile(dir.file("lysozyme.phy.log"));
  EXPECT_NE(log.find("seed: 20240101"), std::string::npos);
  EXPECT_NE(log.find("patterns: 98"), std::string::npos);
}

// Pearson's r of two equally long vectors.
double pearson(const std::vector<double>& x, const std::vector<double>& y) {
  // y must be at least as long as x, whose size bounds both loops. The sums are not divided by n,
  // as it cancels in the quotient. A constant or empty vector gives 0 / 0, which is NaN and makes
  // the caller's EXPECT_GE fail.
  const double n = static_cast<double>(x.size());
  double mx = 0, my = 0;
  for (std::size_t i = 0; i < x.size(); ++i) mx += x[i] / n, my += y[i] / n;
  double sxy = 0, sxx = 0, syy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
    syy += (y[i] - my) * (y[i] - my);
  }
  return sxy / std::sqrt(sxx * syy);
}

TEST(ratesProgram, ratesOnAFixedTreeAgreeWithIqTree) {
#ifdef VANTREL_SANITIZED_BUILD
  GTEST_SKIP() << "a run to convergence: too slow under the sanitizers, the release build runs it";
#endif
  vantrelTest::ScratchDir dir;
  copyData(dir, "reference/stewart6.phy", "s.phy");
  copyData(dir, "reference/stewart6.tree", "s.tree");
  const outcome o = runRates(dir, {"-s", "s.phy", "-t", "s.tree", "--fix-tree", "-m", "jtt", "-q"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("converged after"), std::string::npos) << o.out;
  const auto ours = table(vantrelTest::readFile(dir.file("s.phy.rates.tsv")));
  // IQ-TREE's table: comment lines, a header, then site, rate, ...
  std::vector<double> theirs;
  for (const auto& row : table(vantrelTest::readFile(vantrelTest::dataPath("reference/stewart6_iqtree_JTT_G16.rate"))))
    if (row.size() >= 2 && !row[0].empty() && row[0][0] != '#' && row[0] != "Site") theirs.push_back(std::stod(row[1]));
  ASSERT_EQ(theirs.size(), 130u);
  ASSERT_EQ(ours.size(), 131u);
  std::vector<double> means;
  for (std::size_t row = 1; row < ours.size(); ++row) means.push_back(std::stod(ours[row][2]));
  EXPECT_GE(pearson(means, theirs), 0.98);
  // The tree stayed as given: one topology, one length, in every sample.
  const auto log = table(vantrelTest::readFile(dir.file("s.phy.chain1.log")));
  for (std::size_t row = 2; row < log.size(); ++row) EXPECT_EQ(log[row][3], log[1][3]);
  const auto diagnostics = table(vantrelTest::readFile(dir.file("s.phy.diagnostics.tsv")));
  EXPECT_EQ(diagnostics[3], (std::vector<std::string>{"TL", "NA", "NA", "fixed", "-"}));
}

TEST(ratesProgram, allGapColumnsAreKeptFlaggedAndGivenThePrior) {
  vantrelTest::ScratchDir dir;
  // Ten columns, of which the fourth is a gap in all four sequences; the others have residues in
  // every row.
  vantrelTest::writeFile(dir.file("g.fa"), ">a\nACG-TTACGA\n>b\nACC-TTACGA\n>c\nATC-TAACGT\n>d\nGTC-TTACAA\n");
  const outcome o = runRates(dir, with(shortRun, {"-s", "g.fa"}));
  ASSERT_EQ(o.status, 0) << o.err;
  const auto rates = table(vantrelTest::readFile(dir.file("g.fa.rates.tsv")));
  // The all-gap column keeps its row, so there are 10 rows and the header, and the sites after it
  // keep their numbers.
  ASSERT_EQ(rates.size(), 11u);
  EXPECT_EQ(rates[4][1], "-");
  EXPECT_EQ(rates[4][8], "all-gap");
  // In the flag column "-" means no flag, as for site 3; in the residue column of site 4 above it
  // is the gap itself.
  EXPECT_EQ(rates[3][8], "-");
  // the prior: mean 1 (the gamma's mean) whatever the shape
  EXPECT_NEAR(std::stod(rates[4][2]), 1.0, 1e-4);
  EXPECT_NE(vantrelTest::readFile(dir.file("g.fa.log")).find("gap columns: 1"), std::string::npos);
}

TEST(ratesProgram, aRunStoppedByTheStepLimitSaysItDidNotConverge) {
  vantrelTest::ScratchDir dir;
  copyData(dir, "reference/stewart6.phy", "s.phy");
  // The step limit includes the burn-in: 1500 - 500 leaves 1000 sampling steps, hence 100 samples
  // and a header, 101 lines, in each chain's log.
  const outcome o = runRates(dir, {"-s", "s.phy", "--burnin", "500", "--max-steps", "1500", "--chains", "2", "-q"});
  // Stopping at the limit is no error to the shell: the status stays 0, and a script has to read
  // the outcome from the output or the log.
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("DID NOT CONVERGE within 1500 steps per chain"), std::string::npos) << o.out;
  EXPECT_NE(vantrelTest::readFile(dir.file("s.phy.log")).find("outcome: DID NOT CONVERGE"), std::string::npos);
  EXPECT_EQ(table(vantrelTest::readFile(dir.file("s.phy.chain2.log"))).size(), 101u);
  EXPECT_EQ(o.err, "");  // --quiet
}

TEST(ratesProgram, badInputsStopWithTheirMessageAndWriteNothing) {
  struct badCase {
    std::vector<std::string> words;
    std::string message;  // the whole of standard error
  };
  const std::string protein = "JTT, WAG, LG, Dayhoff, mtREV24, cpREV45, Poisson";
  const std::vector<badCase> cases = {
      {{"-s", "missing.phy"}, "\ncould not open the alignment file missing.phy: no such file or directory\n"},
      {{"-s", "folder"}, "\nfolder: is a folder, not a file\n"},
      {{"-s", "odd.txt"},
       "\nodd.txt, line 1: found \"hello world\"; expected \"#NEXUS\", a line beginning with CLUSTAL, a fasta name "
       "line beginning with \">\", a mase remark line beginning with \";\", or the number of sequences and their "
       "length (phylip, molphy)\n"},
      {{"-s", "s.phy", "-m", "FOO"},
       "\nUnknown model FOO: no model is named FOO; a model is NAME[+F][+I][+G[k]] with NAME one of " + protein + "\n"},
      {{"-s", "s.phy", "-m", "JC"},
       "\nUnknown model JC: JC is a model of nucleotide data, and these are protein data; a model is "
       "NAME[+F][+I][+G[k]] with NAME one of " +
           protein + "\n"},
      {{"-s", "two.fa"}, "\ntwo.fa: holds 2 sequences; at least 3 are needed\n"},
      {{"-s", "dup.fa"},
       "\ndup.fa: the sequence name a is used twice, at line 1 and at line 5; every sequence needs a name of its "
       "own\n"},
      {{"-s", "s.phy", "-t", "bad.tree"},
       "bad.tree: the tree's leaves and the alignment's sequences do not match:\nleaves that match no sequence: "
       "Mouse\nsequences that match no leaf: Horse\n"},
      {{"-s", "s.phy", "--fix-tree"}, "\nvantrel-rates: --fix-tree needs a tree (-t FILE)\n"},
      {{"-s", "s.phy", "--chains", "0"},
       "vantrel-rates: --chains: must be a whole number of at least 1, not 0\nRun with --help for more "
       "information.\n"},
      {{"-s", "s.phy", "--weights", "8,1,4,2,x"},
       "vantrel-rates: --weights: must be a number of 0 or more, not x\nRun with --help for more information.\n"},
      {{"-s", "s.phy", "--weights", "0,0,0,0,0"}, "\nvantrel-rates: --weights: at least one weight must be above 0\n"},
      {{"-s", "s.phy", "--weights", "branch=0,Tree-Length=0,nni=0,alpha=0,spr=0"},
       "\nvantrel-rates: --weights: at least one weight must be above 0\n"},
      {{"-s", "s.phy", "--weights", "8,1,4"},
       "\nvantrel-rates: --weights: needs NAME=WEIGHT pairs (the moves are branch, tree-length, NNI, alpha, SPR, "
       "matrix, eSPR, rates, freqs, kappa, pinv, rate-ratio) or "
       "five numbers (branch,tree-length,NNI,alpha,SPR)\n"},
      {{"-s", "s.phy", "--weights", "NNI=0,GIBBS=2"},
       "\nvantrel-rates: --weights: there is no move \"GIBBS\"; the moves are branch, tree-length, NNI, alpha, SPR, "
       "matrix, eSPR, rates, freqs, kappa, pinv, rate-ratio\n"},
      {{"-s", "s.phy", "--weights", "NNI=0,nni=2"}, "\nvantrel-rates: --weights: names the move NNI twice\n"},
      {{"-s", "s.phy", "--weights", "SPR=-1"},
       "\nvantrel-rates: --weights: the weight of SPR must be a number of 0 or more, not -1\n"},
      {{"-s", "s.phy", "--weights", "8,SPR=4"},
       "\nvantrel-rates: --weights: give NAME=WEIGHT pairs or five numbers, not both (8)\n"},
      {{"-s", "s.phy", "--branch-prior", "0"},
       "vantrel-rates: --branch-prior: must be a number above 0, not 0\nRun with --help for more information.\n"},
      {{"-s", "s.phy", "--alpha-prior", "exp:0"},
       "vantrel-rates: --alpha-prior: must be exp:MEAN with a MEAN above 0, not exp:0\nRun with --help for more "
       "information.\n"},
      {{"-s", "s.phy", "--memory", "0"},
       "vantrel-rates: --memory: must be a number above 0, not 0\nRun with --help for more information.\n"},
      {{"-s", "s.phy", "--memory-saving", "4"},
       "\nvantrel-rates: --memory-saving: must be a whole number from 0 to 3, not 4\n"},
      {{"-s", "s.phy", "--burnin-fraction", "1"},
       "vantrel-rates: --burnin-fraction: must be a number of at least 0 and below 1, not 1\nRun with --help for more "
       "information.\n"},
      {{"-s", "s.phy", "--tree-thin", "0"},
       "vantrel-rates: --tree-thin: must be a whole number of at least 1, not 0\nRun with --help for more "
       "information.\n"},
      {{"-s", "s.phy", "--no-trees", "--tree-thin", "2"},
       "vantrel-rates: --tree-thin excludes --no-trees\nRun with --help for more information.\n"},
      {{"-s", "s.phy", "--reference", "Nobody"}, "\ns.phy: no sequence is named Nobody (--reference)\n"},
      {{"-s", "s.phy", "--prefix", "old"},
       "\nold.rates.tsv: exists from an earlier run; use --redo to overwrite it or --prefix to name other files\n"},
  };
  vantrelTest::ScratchDir dir;
  copyData(dir, "reference/stewart6.phy", "s.phy");
  vantrelTest::writeFile(dir.file("two.fa"), ">a\nACGT\n>b\nACGA\n");
  vantrelTest::writeFile(dir.file("dup.fa"), ">a\nACGT\n>b\nACGA\n>a\nACGG\n");
  vantrelTest::writeFile(dir.file("odd.txt"), "hello world\nthis is not\n");
  vantrelTest::writeFile(dir.file("bad.tree"),
                         "(Human:0.1,Baboon:0.1,(Langur:0.1,(Cow:0.1,(Rat:0.1,Mouse:0.1):0.1):0.1):0.1);\n");
  vantrelTest::writeFile(dir.file("old.rates.tsv"), "an earlier run's\n");
  std::filesystem::create_directory(dir.file("folder"));
  const std::vector<std::string> before = filesIn(dir);
  for (const badCase& c : cases) {
    const outcome o = runRates(dir, with(c.words, {"-q", "--burnin", "10", "--steps", "10"}));
    EXPECT_EQ(o.status, 1) << c.words[1];
    EXPECT_EQ(o.err, c.message);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(filesIn(dir), before) << "after " << c.words.back();
  }
  EXPECT_EQ(vantrelTest::readFile(dir.file("old.rates.tsv")), "an earlier run's\n");
  // --redo overwrites
  ASSERT_EQ(runRates(dir, {"-s", "s.phy", "--prefix", "old", "--redo", "-q", "--burnin", "10", "--steps", "10"}).status,
            0);
  EXPECT_EQ(vantrelTest::readFile(dir.file("old.rates.tsv")).rfind("site\tresidue", 0), 0u);
  // and leaves nothing of the earlier run that it does not write itself
  const std::vector<std::string> shortRedo = {"-s", "s.phy", "--prefix", "old", "--redo",
                                              "-q", "--burnin", "10", "--steps", "10"};
  ASSERT_EQ(runRates(dir, with(shortRedo, {"--chains", "3"})).status, 0);
  ASSERT_TRUE(std::filesystem::exists(dir.file("old.chain3.log")));
  ASSERT_EQ(runRates(dir, with(shortRedo, {"--chains", "2", "--no-trees"})).status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.file("old.chain2.log")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("old.chain3.log")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("old.trees")));
}

// Every file in dir but the caught streams, with its content.
std::vector<std::pair<std::string, std::string>> contentsIn(const vantrelTest::ScratchDir& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  // The streams are left out by a search within the name, because their content changes from run
  // to run and would spoil the comparison of two snapshots.
  for (const std::string& name : filesIn(dir))
    if (name.find("stdout.txt") == std::string::npos && name.find("stderr.txt") == std::string::npos)
      files.emplace_back(name, vantrelTest::readFile(dir.file(name)));
  return files;
}

// A rerun (with --redo) stopped by a signal, without checkpoints, writes
// nothing: the earlier run's files stay byte for byte, and no temporary or
// lock file is left; while it runs, a second run on the same prefix stops
// at once. (With checkpoints, see ratesCheckpointTest.cpp.)
TEST(ratesProgram, aStoppedRerunKeepsTheEarlierFilesAndALockedPrefixStopsASecondRun) {
  vantrelTest::ScratchDir dir;
  copyData(dir, "reference/stewart6.phy", "s.phy");
  ASSERT_EQ(runRates(dir, with({"-s", "s.phy"}, shortRun)).status, 0);
  const auto earlier = contentsIn(dir);
  ASSERT_EQ(earlier.size(), 8u);  // the alignment and the run's seven files
  const struct {
    int signal;
    int status;
    std::string name;
  } cases[] = {{SIGTERM, 143, "SIGTERM"}, {SIGINT, 130, "SIGINT"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vantrelTest::backgroundProgram rerun(dir.path(), VANTREL_RATES_PROGRAM,
                                         "-s s.phy --redo -q --chains 2 --burnin 300 --steps 100000000 "
                                         "--checkpoint-minutes 0");
    ASSERT_TRUE(rerun.waitForFile("s.phy.chain2.log.partial"));
    const outcome second = runRates(dir, with({"-s", "s.phy", "--redo"}, shortRun));
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "\nAnother run is writing the files s.phy.*: process " + std::to_string(rerun.pid()) +
                              " holds its lock file s.phy.lock\n");
    const outcome stopped = rerun.stop(c.signal);
    EXPECT_EQ(stopped.status, c.status);
    EXPECT_THAT(stopped.err, ::testing::StartsWith("vantrel-rates: stopped by " + c.name + " after "));
    EXPECT_THAT(stopped.err, ::testing::EndsWith(" steps per chain; complete: nothing; not written: s.phy.rates.tsv, "
                                                 ".diagnostics.tsv, .chain1..2.log, .trees, .con.tree and .log (earlier files "
                                                 "of these names are left as they were)\n"));
    EXPECT_EQ(contentsIn(dir), earlier);
  }
}

TEST(ratesProgram, aFailedWriteToStandardOutputEndsWithOne) {
  vantrelTest::ScratchDir dir;
  copyData(dir, "reference/stewart6.phy", "s.phy");
  // One command that only prints a line and one that does a whole run before printing its result.
  // The words are passed as one string, without the quoting of runRates.
  for (const std::string words : {"--version", "-s s.phy -q --burnin 10 --steps 10"}) {
    SCOPED_TRACE(words);
    // On Linux every write to /dev/full fails as if the disk were full, but only when the buffered
    // output is flushed; the program has to notice that before it exits to return 1.
    const outcome full = vantrelTest::runProgramIn(dir.path(), VANTREL_RATES_PROGRAM, words, "/dev/full");
    EXPECT_EQ(full.status, 1);
    // The message is matched up to the opening parenthesis, which leaves the wording of the reason
    // open.
    EXPECT_THAT(full.err, ::testing::HasSubstr("vantrel-rates: could not write the standard output ("));
  }
}

// `timeout` signals the program and then its process group: the two
// copies of SIGTERM count as one, so the run stops as after one signal,
// writes none of its files and leaves no temporary or lock file (without
// checkpoints; with them, only the checkpoint and its streams). The start is
// the neighbour-joining one, so that the signal finds the chains running even
// on a loaded machine.
TEST(ratesProgram, aRunStoppedByTimeoutLeavesNothing) {
  vantrelTest::ScratchDir dir;
  copyData(dir, "reference/stewart6.phy", "s.phy");
  const outcome stopped = vantrelTest::runProgram(
      dir, "/usr/bin/timeout", "2 " + vantrelTest::shellQuoted(VANTREL_RATES_PROGRAM) +
                                   " -s s.phy -q --start nj --chains 2 --burnin 300 --steps 100000000 --checkpoint-minutes 0",
      false);
  EXPECT_EQ(stopped.status, 124);  // timeout's own status for a command it stopped
  EXPECT_THAT(stopped.err, ::testing::HasSubstr("vantrel-rates: stopped by SIGTERM after "));
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{"s.phy"});
  const outcome checkpointed = vantrelTest::runProgram(
      dir, "/usr/bin/timeout", "2 " + vantrelTest::shellQuoted(VANTREL_RATES_PROGRAM) +
                                   " -s s.phy -q --start nj --chains 2 --burnin 300 --steps 100000000",
      false);
  EXPECT_EQ(checkpointed.status, 124);
  EXPECT_THAT(checkpointed.err, ::testing::HasSubstr("; complete: the checkpoint s.phy.ckp; "));
  EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"s.phy", "s.phy.chain1.log.partial", "s.phy.chain1.trees.partial",
                                                    "s.phy.chain2.log.partial", "s.phy.chain2.trees.partial",
                                                    "s.phy.ckp"}));
}

// A closed pipe on standard output (`| true`, `| head -1`) is a failed
// write: status 1 and one line, not SIGPIPE. Closed from the start, the run
// stops at the banner and writes nothing; closed after the banner, it writes
// its complete results and says so at the end. No lock is left.
TEST(ratesProgram, aClosedPipeOnStandardOutputEndsWithOne) {
  const struct {
    std::string name;
    bool readBanner;
    std::vector<std::string> files;
  } cases[] = {
      {"| true", false, {"s.phy"}},
      {"| head -1",
       true,
       {"s.phy", "s.phy.chain1.log", "s.phy.chain2.log", "s.phy.con.tree", "s.phy.diagnostics.tsv", "s.phy.log",
        "s.phy.rates.tsv", "s.phy.trees"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vantrelTest::ScratchDir dir;
    copyData(dir, "reference/stewart6.phy", "s.phy");
    vantrelTest::backgroundProgram run(dir.path(), VANTREL_RATES_PROGRAM,
                                       "-s s.phy -q --chains 2 --burnin 300 --steps 400", true, !c.readBanner);
    if (c.readBanner) {
      EXPECT_THAT(run.readLine(), ::testing::StartsWith("vantrel-rates "));
    }
    run.closeOutput();
    const outcome closed = run.wait();
    EXPECT_EQ(closed.signal, 0);
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, "\nvantrel-rates: could not write the standard output (Broken pipe)\n");
    std::filesystem::remove(dir.file("bg-stderr.txt"));
    EXPECT_EQ(filesIn(dir), c.files);
  }
}

// The residue column shows the reference's character as read, and columns
// without any informative character are flagged.
TEST(ratesProgram, theResidueColumnShowsTheReferenceAsReadAndColumnsWithoutDataAreFlagged) {
  vantrelTest::ScratchDir dir;
  vantrelTest::writeFile(dir.file("x.fa"),
                         ">a\nXcG-?TaNC\n>b\nXCC-TTANC\n>c\nXTC-TAAnC\n>d\nxTC-TTA?C\n");
  const outcome o = runRates(dir, with(shortRun, {"-s", "x.fa"}));
  ASSERT_EQ(o.status, 0) << o.err;
  const auto rates = table(vantrelTest::readFile(dir.file("x.fa.rates.tsv")));
  ASSERT_EQ(rates.size(), 10u);
  const std::vector<std::string> residues = {"X", "C", "G", "-", "?", "T", "A", "N", "C"};
  const std::vector<std::string> flags = {"no-data", "-", "-", "all-gap", "-", "-", "-", "no-data", "-"};
  for (std::size_t i = 0; i < residues.size(); ++i) {
    EXPECT_EQ(rates[i + 1][1], residues[i]) << "site " << i + 1;
    EXPECT_EQ(rates[i + 1][8], flags[i]) << "site " << i + 1;
  }
  EXPECT_NE(vantrelTest::readFile(dir.file("x.fa.log")).find("columns without data: 2"), std::string::npos);
  // The same reference from a phylip file of PAML's with "." for the first row's character.
  copyData(dir, "sequences/stewart_paml.aa", "s.aa");
  ASSERT_EQ(runRates(dir, with(shortRun, {"-s", "s.aa", "--reference", "Baboon"})).status, 0);
  const auto paml = table(vantrelTest::readFile(dir.file("s.aa.rates.tsv")));
  EXPECT_EQ(paml[14][1], "R");  // Baboon's "." columns are Langur's; column 14 is its own R
  EXPECT_EQ(paml[13][1], "K");
  EXPECT_NE(vantrelTest::readFile(dir.file("s.aa.log")).find("match characters: 483 "), std::string::npos);
}

// Choices made without being asked are said on standard error and in the
// log: a type against the look of the residues, fewer than 4 sequences, the
// layout of a phylip file.
TEST(ratesProgram, warnsOfTheTypeAskedForAndOfFewSequences) {
  vantrelTest::ScratchDir dir;
  vantrelTest::writeFile(dir.file("d.fa"), ">a\nACGTACGTAC\n>b\nACGTACGTAA\n>c\nACGAACGTAC\n");
  const outcome o = runRates(dir, with(shortRun, {"-s", "d.fa", "--type", "protein"}));
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string typeWarning =
      "warning: d.fa: the residues look like nucleotides, but they are read as amino acids (--type); check that this "
      "is meant\n";
  const std::string fewWarning =
      "warning: d.fa holds only 3 sequences: with fewer than 4 sequences there is one unrooted tree, and the rates "
      "rest on very little data\n";
  EXPECT_EQ(o.err, "vantrel-rates: " + typeWarning + "vantrel-rates: " + fewWarning);
  const std::string log = vantrelTest::readFile(dir.file("d.fa.log"));
  EXPECT_NE(log.find(typeWarning), std::string::npos) << log;
  EXPECT_NE(log.find(fewWarning), std::string::npos) << log;
  copyData(dir, "sequences/prot5_clustalo.phy", "c.phy");
  ASSERT_EQ(runRates(dir, with(shortRun, {"-s", "c.phy", "--format", "phylip"})).status, 0);
  EXPECT_NE(vantrelTest::readFile(dir.file("c.phy.log"))
                .find("layout: strict (a name field of 10 characters), interleaved\n"),
            std::string::npos);
}

// A prefix that ends in "/" is a folder: the files get the alignment's name
// in it, none is hidden.
// --plot runs the vantrel-plot beside the executable on the prefix (here a
// stand-in that records its arguments): a prefix that begins with "-" stays
// the prefix, and the drawing's status is said as the program's exit status.
TEST(ratesProgram, thePlotIsDrawnOnThePrefixAndItsFailureSaidWithItsStatus) {
  vantrelTest::ScratchDir dir;
  copyData(dir, "reference/stewart6.phy", "s.phy");
  std::filesystem::create_directory(dir.file("bin"));
  std::filesystem::copy_file(VANTREL_RATES_PROGRAM, dir.file("bin/vantrel-rates"));
  const struct {
    const char* prefix;
    int plotStatus;
    std::string said;
  } cases[] = {
      {"-dash", 0, ""},
      {"plain", 3, "vantrel-plot ended with an error (status 3)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    vantrelTest::writeFile(dir.file("bin/vantrel-plot"),
                           "#!/bin/sh\nprintf '%s\\n' \"$@\" > plot-arguments.txt\nexit " + std::to_string(c.plotStatus) +
                               "\n");
    std::filesystem::permissions(dir.file("bin/vantrel-plot"), std::filesystem::perms::owner_all);
    const outcome o = vantrelTest::runProgram(
        dir, dir.file("bin/vantrel-rates"),
        " -s s.phy --prefix " + std::string(c.prefix) + " --burnin 10 --steps 10 -q --plot", false);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, c.said);
    EXPECT_EQ(vantrelTest::readFile(dir.file("plot-arguments.txt")), "--\n" + std::string(c.prefix) + "\n");
  }
}

TEST(ratesProgram, aPrefixEndingInASlashWritesInThatFolderUnderTheAlignmentsName) {
  vantrelTest::ScratchDir dir;
  copyData(dir, "reference/stewart6.phy", "s.phy");
  std::filesystem::create_directory(dir.file("out"));
  ASSERT_EQ(runRates(dir, with(shortRun, {"-s", "s.phy", "--prefix", "out/"})).status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.file("out/s.phy.rates.tsv")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("out/s.phy.log")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/.rates.tsv")));
}

// With standard output closed no file takes its descriptor: the banner goes
// nowhere, the failed write is reported, and the lock is not written to.
TEST(ratesProgram, aClosedStandardOutputIsReportedAndWritesIntoNoFile) {
  vantrelTest::ScratchDir dir;
  copyData(dir, "reference/stewart6.phy", "s.phy");
  const outcome closed = vantrelTest::runProgram(
      dir, "/bin/sh",
      "-c " + vantrelTest::shellQuoted("exec " + vantrelTest::shellQuoted(VANTREL_RATES_PROGRAM) +
                                       " -s s.phy -q --burnin 10 --steps 10 --prefix p >&-"),
      false);
  EXPECT_EQ(closed.status, 1);
  EXPECT_THAT(closed.err, ::testing::HasSubstr("vantrel-rates: could not write the standard output ("));
  EXPECT_FALSE(std::filesystem::exists(dir.file("p.lock")));
}

// The files of a run replace the earlier ones together or not at all. A
// file-size limit (RLIMIT_FSIZE, as a full disk) that the chain logs fit
// under but the joined trees do not, and an output name that is a folder:
// the run stops with status 1, says that nothing of it was written, and
// leaves the earlier files byte for byte (or, on a fresh prefix, nothing).
TEST(ratesProgram, theFilesOfARunReplaceTheEarlierOnesWholeOrNotAtAll) {
  const std::string run = "-s s.phy -q --chains 4 --burnin 100 --steps 300 --thin 10";
  // The sizes of one run's files, for a limit between the largest chain
  // file and the joined trees.
  std::uintmax_t largestOther = 0;
  std::uintmax_t joined = 0;
  {
    vantrelTest::ScratchDir sizes;
    copyData(sizes, "reference/stewart6.phy", "s.phy");
    ASSERT_EQ(runRates(sizes, {"-s", "s.phy", "-q", "--chains", "4", "--burnin", "100", "--steps", "300", "--thin",
                               "10", "--seed", "7"})
                  .status,
              0);
    for (const std::string& name : filesIn(sizes)) {
      const std::uintmax_t size = std::filesystem::file_size(sizes.file(name));
      if (name == "s.phy.trees")
        joined = size;
      else if (name != "s.phy")
        largestOther = std::max(largestOther, size);
    }
  }
  const std::uintmax_t blocks = (joined - 1) / 512;
  ASSERT_GT(blocks * 512, largestOther + 256);  // every other file fits, with room
  const std::string limited = "ulimit -f " + std::to_string(blocks) + "; exec " +
                              vantrelTest::shellQuoted(VANTREL_RATES_PROGRAM) + " " + run + " --seed 7";
  const std::string nothing = "; nothing of this run was written; the earlier results are unchanged\n";
  const struct {
    std::string name;
    bool earlierRun;
    std::string command;
    std::string message;
  } cases[] = {
      {"a full disk, a fresh prefix", false, limited, "\ns.phy.trees: cannot be written (the disk may be full)" + nothing},
      {"a full disk, --redo", true, limited + " --redo", "\ns.phy.trees: cannot be written (the disk may be full)" + nothing},
      {"a folder in the way, --redo", true,
       "exec " + vantrelTest::shellQuoted(VANTREL_RATES_PROGRAM) + " " + run + " --seed 7 --redo",
       "\ns.phy.rates.tsv: is a folder, not a file; nothing of this run was written\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vantrelTest::ScratchDir dir;
    copyData(dir, "reference/stewart6.phy", "s.phy");
    if (c.earlierRun) {
      ASSERT_EQ(runRates(dir, {"-s", "s.phy", "-q", "--chains", "4", "--burnin", "100", "--steps", "200"}).status, 0);
    }
    if (c.name.find("folder") != std::string::npos) {
      std::filesystem::remove(dir.file("s.phy.rates.tsv"));
      std::filesystem::create_directory(dir.file("s.phy.rates.tsv"));
    }
    const auto earlier = contentsIn(dir);
    const outcome failed = vantrelTest::runProgram(dir, "/bin/sh", "-c " + vantrelTest::shellQuoted(c.command), false);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, c.message);
    EXPECT_EQ(contentsIn(dir), earlier);
  }
}

}  // namespace

namespace {

// A protein alignment of random residues (a fixed seed): every column its
// own pattern, so that its memory is that of its size.
std::string randomProtein(int taxa, int columns) {
  const std::string residues = "ARNDCQEGHILKMFPSTWYV";
  std::uint64_t state = 28;
  std::string text;
  for (int t = 0; t < taxa; ++t) {
    text += ">T" + std::to_string(t + 1) + "\n";
    for (int c = 0; c < columns; ++c) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      text += residues[(state >> 33) % residues.size()];
      if (c % 60 == 59 || c + 1 == columns) text += '\n';
    }
  }
  return text;
}

// A prefix whose files would include an input is refused, with or without
// --redo, whatever name the input goes by (the same file through a link to
// its folder, or a hard link); the input stays as it was.
TEST(ratesProgram, aPrefixWhoseFilesWouldOverwriteAnInputIsRefused) {
  const struct {
    std::string name;
    std::vector<std::string> words;
    std::string message;
  } cases[] = {
      {"the alignment as P.trees, --redo", {"-s", "d/x.trees", "--prefix", "d/x", "--redo"},
       "\nd/x.trees: would overwrite the alignment (-s) d/x.trees; choose another --prefix\n"},
      {"the alignment as P.trees", {"-s", "d/x.trees", "--prefix", "d/x"},
       "\nd/x.trees: would overwrite the alignment (-s) d/x.trees; choose another --prefix\n"},
      {"through a link to its folder", {"-s", "e/x.trees", "--prefix", "d/x", "--redo"},
       "\nd/x.trees: would overwrite the alignment (-s) e/x.trees; choose another --prefix\n"},
      {"a hard link as P.rates.tsv", {"-s", "d/x.trees", "--prefix", "d/y", "--redo"},
       "\nd/y.rates.tsv: would overwrite the alignment (-s) d/x.trees; choose another --prefix\n"},
      {"the alignment as the lock", {"-s", "d/z.lock", "--prefix", "d/z"},
       "\nd/z.lock: would overwrite the alignment (-s) d/z.lock; choose another --prefix\n"},
      {"the tree as a chain log", {"-s", "d/x.trees", "-t", "d/w.chain2.log", "--prefix", "d/w", "--redo"},
       "\nd/w.chain2.log: would overwrite the tree (-t) d/w.chain2.log; choose another --prefix\n"},
  };
  vantrelTest::ScratchDir dir;
  std::filesystem::create_directory(dir.file("d"));
  std::filesystem::create_directory_symlink("d", dir.file("e"));
  copyData(dir, "reference/stewart6.phy", "d/x.trees");
  copyData(dir, "reference/stewart6.phy", "d/z.lock");
  std::filesystem::create_hard_link(dir.file("d/x.trees"), dir.file("d/y.rates.tsv"));
  vantrelTest::writeFile(dir.file("d/w.chain2.log"),
                         "(Langur:0.1,Baboon:0.1,(Human:0.1,(Rat:0.1,(Cow:0.1,Horse:0.1):0.1):0.1):0.1);\n");
  const std::string alignment = vantrelTest::readFile(dir.file("d/x.trees"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const outcome o = runRates(dir, with(c.words, {"-q", "--burnin", "10", "--steps", "10"}));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, c.message);
    EXPECT_EQ(vantrelTest::readFile(dir.file("d/x.trees")), alignment);
    EXPECT_EQ(vantrelTest::readFile(dir.file("d/z.lock")), alignment);
    EXPECT_EQ(vantrelTest::readFile(dir.file("d/w.chain2.log")), "(Langur:0.1,Baboon:0.1,(Human:0.1,(Rat:0.1,(Cow:0.1,Horse:0.1):0.1):0.1):0.1);\n");
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("d")))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"w.chain2.log", "x.trees", "y.rates.tsv", "z.lock"}));
}

// IQ-TREE writes its log as ALIGNMENT.log, the default P.log: beside an
// IQ-TREE run the rates program refuses that file, with --redo too, and
// leaves it as it was; its own earlier log it replaces with --redo.
TEST(ratesProgram, AnotherProgramsLogAtPLogIsNeverOverwritten) {
  vantrelTest::ScratchDir dir;
  copyData(dir, "reference/stewart6.phy", "s.phy");
  const std::string iqtreeLog = "IQ-TREE multicore version 2.0.7 for Linux 64-bit built Jan 21 2022\n"
                                "Developed by Bui Quang Minh, Nguyen Lam Tung, Olga Chernomor,\n";
  vantrelTest::writeFile(dir.file("s.phy.log"), iqtreeLog);
  for (const bool redo : {false, true}) {
    SCOPED_TRACE(redo);
    std::vector<std::string> words = {"-s", "s.phy", "-q", "--burnin", "10", "--steps", "10"};
    if (redo) words.push_back("--redo");
    const outcome o = runRates(dir, words);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err,
              "\ns.phy.log: exists and is not the log of a vantrel-rates run (IQ-TREE, for one, writes its log there); "
              "choose another --prefix\n");
    EXPECT_EQ(vantrelTest::readFile(dir.file("s.phy.log")), iqtreeLog);
    EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"s.phy", "s.phy.log"}));
  }
  std::filesystem::remove(dir.file("s.phy.log"));
  ASSERT_EQ(runRates(dir, {"-s", "s.phy", "-q", "--burnin", "10", "--steps", "10"}).status, 0);
  EXPECT_EQ(runRates(dir, {"-s", "s.phy", "-q", "--burnin", "10", "--steps", "10", "--redo"}).status, 0);
}

// Options that contradict each other, or a run that would take no sample,
// are refused before anything starts (status 1, nothing written).
TEST(ratesProgram, contradictoryStepsOrARunWithoutSamplesAreRefused) {
  const std::string noSample = "; the run would take no sample\n";
  const struct {
    std::vector<std::string> words;
    std::string message;
  } cases[] = {
      {{"--burnin", "100", "--steps", "2000", "--max-steps", "500"},
       "\nvantrel-rates: --steps 2000 after --burnin 100 makes 2100 steps per chain, more than --max-steps 500 "
       "(--steps runs exactly that many, without the stopping rule that --max-steps bounds): give one of the two\n"},
      {{"--burnin", "1000", "--max-steps", "500"},
       "\nvantrel-rates: --max-steps 500 counts the burn-in, and --burnin 1000 leaves no step for sampling: give "
       "--max-steps at least 1010" + noSample},
      {{"--burnin", "100", "--steps", "400", "--thin", "5000"},
       "\nvantrel-rates: --thin 5000 takes no sample in the 400 steps after the burn-in (--steps): give --thin at "
       "most 400 or --steps at least 5000" + noSample},
      {{"--burnin", "100", "--max-steps", "3000", "--thin", "5000"},
       "\nvantrel-rates: --thin 5000 takes no sample in the 2900 steps that --max-steps 3000 leaves after --burnin "
       "100: give --max-steps at least 5100" + noSample},
  };
  vantrelTest::ScratchDir dir;
  copyData(dir, "reference/stewart6.phy", "s.phy");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const outcome o = runRates(dir, with({"-s", "s.phy", "-q"}, c.words));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, c.message);
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"s.phy"});
  }
  // Both given and consistent: the steps asked for.
  ASSERT_EQ(runRates(dir, {"-s", "s.phy", "-q", "--burnin", "100", "--steps", "200", "--max-steps", "300"}).status, 0);
  EXPECT_EQ(table(vantrelTest::readFile(dir.file("s.phy.chain1.log"))).size(), 21u);
}

}  // namespace

// A run whose estimate exceeds what the process may use (--memory, or
// ulimit -v) is refused before its start: status 1, nothing on standard
// output and no file, a message of what it needs, for what, and what would
// fit; the run it proposes then passes, with the estimate and the peak in
// its log.
TEST(ratesProgram, aRunThatCannotFitIsRefusedBeforeItStartsWithWhatWouldFit) {
  vantrelTest::ScratchDir dir;
  vantrelTest::writeFile(dir.file("p.fa"), randomProtein(40, 2000));
  const std::vector<std::string> before = filesIn(dir);
  // The runs that fit start from the neighbour-joining tree: the search of
  // the default start is not what they check, and would be most of their time.
  const std::string needs = "\nvantrel-rates: not enough memory for this run: it needs about ";
  const outcome refused =
      runRates(dir, {"-s", "p.fa", "--memory", "0.5", "--memory-saving", "0", "--burnin", "10", "--steps", "10"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err.rfind(needs, 0), 0u) << refused.err;
  EXPECT_THAT(refused.err, ::testing::HasSubstr("per chain"));
  EXPECT_THAT(refused.err, ::testing::HasSubstr("(partial likelihoods "));
  EXPECT_THAT(refused.err, ::testing::HasSubstr(", 4 chains, shared "));
  // The default start's search holds an engine of its own before the chains.
  EXPECT_THAT(refused.err, ::testing::HasSubstr(" before the chains; this process may use "));
  EXPECT_THAT(refused.err,
              ::testing::HasSubstr("; this process may use 500 MB (--memory); what would fit: --chains 1 (about "));
  EXPECT_EQ(filesIn(dir), before);

  const outcome fits = runRates(
      dir, {"-s", "p.fa", "--memory", "0.5", "--chains", "1", "--burnin", "10", "--steps", "10", "--start", "nj"});
  ASSERT_EQ(fits.status, 0) << fits.err;
  EXPECT_EQ(fits.err.rfind("memory: estimated ", 0), 0u) << fits.err;
  const std::string log = vantrelTest::readFile(dir.file("p.fa.log"));
  EXPECT_THAT(log, ::testing::HasSubstr("\nmemory: estimated "));
  EXPECT_THAT(log, ::testing::HasSubstr(", 1 chain, shared "));
  EXPECT_THAT(log, ::testing::HasSubstr("; this process may use 500 MB (--memory)\nmemory peak: "));

  // Four chains do not fit in 700 MB without the memory-saving mode, which
  // the run then chooses, and says so.
  const outcome saving = runRates(
      dir, {"-s", "p.fa", "--prefix", "saving", "--memory", "0.7", "--burnin", "10", "--steps", "10", "--start", "nj"});
  ASSERT_EQ(saving.status, 0) << saving.err;
  const std::string savingLog = vantrelTest::readFile(dir.file("saving.log"));
  EXPECT_THAT(savingLog, ::testing::HasSubstr("(--memory)\nmemory-saving mode: "));
  EXPECT_THAT(savingLog, ::testing::HasSubstr(", chosen because the run would not fit otherwise: chains of up to "));
  EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("memory-saving")));

  // Single precision halves the partial likelihoods' buffers: a run that
  // does not fit in double is told so, and fits with it.
  const outcome doubled =
      runRates(dir, {"-s", "p.fa", "--memory", "1.2", "--memory-saving", "0", "--start", "nj", "--burnin", "10",
                     "--steps", "10"});
  EXPECT_EQ(doubled.status, 1);
  EXPECT_THAT(doubled.err, ::testing::HasSubstr(", or --precision single (about "));
  const outcome single =
      runRates(dir, {"-s", "p.fa", "--prefix", "single", "--memory", "1.2", "--memory-saving", "0", "--start", "nj",
                     "--precision", "single", "--burnin", "10", "--steps", "10"});
  ASSERT_EQ(single.status, 0) << single.err;
  EXPECT_THAT(vantrelTest::readFile(dir.file("single.log")),
              ::testing::HasSubstr("\nprecision: the chains' partial likelihoods are stored in single precision "
                                   "(--precision single), computed in double\n"));

#ifndef VANTREL_SANITIZED_BUILD
  // The address-space limit (the sanitizers reserve terabytes of it).
  const std::string command = "cd " + vantrelTest::shellQuoted(dir.path().string()) + " && ulimit -v 300000 && " +
                              vantrelTest::shellQuoted(VANTREL_RATES_PROGRAM) +
                              " -s p.fa --prefix limited --burnin 10 --steps 10 > out.txt 2> err.txt";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_EQ(vantrelTest::readFile(dir.file("out.txt")), "");
  const std::string err = vantrelTest::readFile(dir.file("err.txt"));
  EXPECT_EQ(err.rfind(needs, 0), 0u) << err;
  EXPECT_THAT(err, ::testing::HasSubstr(" (ulimit -v); what would fit: "));
  EXPECT_FALSE(std::filesystem::exists(dir.file("limited.log")));
#endif
}

// Where a node's partial likelihoods take 8 MB or more (16 categories of
// 7000 patterns of amino acids), the memory-saving mode is on by default,
// said in P.log, and the results are the same bits as without it.
TEST(ratesProgram, largeNodesTakeTheMemorySavingModeByDefaultWithTheSameResults) {
  vantrelTest::ScratchDir dir;
  vantrelTest::writeFile(dir.file("p.fa"), randomProtein(8, 7000));
  const std::vector<std::string> run = {"-s", "p.fa", "--chains", "1", "--burnin", "3", "--steps", "3", "--thin", "1", "--start",
                                        "nj", "-q"};
  ASSERT_EQ(runRates(dir, with(run, {"--prefix", "auto"})).status, 0);
  ASSERT_EQ(runRates(dir, with(run, {"--prefix", "off", "--memory-saving", "0"})).status, 0);
  EXPECT_THAT(vantrelTest::readFile(dir.file("auto.log")),
              ::testing::HasSubstr("\nmemory-saving mode: 3 levels, chosen because a node's partial likelihoods "
                                   "take 18 MB, 8 MB or more (--memory-saving 0: off, more memory and faster "
                                   "steps): chains of up to 3 inner nodes"));
  EXPECT_THAT(vantrelTest::readFile(dir.file("off.log")), ::testing::Not(::testing::HasSubstr("\nmemory-saving mode")));
  for (const char* file : {".rates.tsv", ".chain1.log", ".trees"})
    EXPECT_TRUE(vantrelTest::readFile(dir.file(std::string("auto") + file)) ==
                vantrelTest::readFile(dir.file(std::string("off") + file)))
        << file;
}

namespace {

// The default start is the neighbour-joining tree improved by maximum
// likelihood, said in P.log with its log-likelihoods; --start ml improves a
// tree given with -t too; what cannot be combined is refused.
TEST(ratesProgram, theStartImprovedByMaximumLikelihoodAndTheStartsThatAreRefused) {
  vantrelTest::ScratchDir dir;
  copyData(dir, "reference/stewart6.phy", "s.phy");
  copyData(dir, "reference/stewart6.tree", "s.tree");
  const std::vector<std::string> run = {"-s", "s.phy", "--burnin", "100", "--steps", "100", "--chains", "2", "-q"};
  ASSERT_EQ(runRates(dir, with(run, {"--prefix", "ml"})).status, 0);
  ASSERT_EQ(runRates(dir, with(run, {"--prefix", "nj", "--start", "nj"})).status, 0);
  ASSERT_EQ(runRates(dir, with(run, {"--prefix", "user", "--start", "ml", "-t", "s.tree"})).status, 0);
  const auto startLine = [&](const std::string& prefix) {
    std::istringstream in(vantrelTest::readFile(dir.file(prefix + ".log")));
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("starting tree: ", 0) == 0) return line;
    return std::string();
  };
  const std::string fromJoining = "neighbour joining of maximum-likelihood distances (LG+G4, alpha 1)";
  EXPECT_EQ(startLine("nj"), "starting tree: " + fromJoining + ", each chain after its own random interchanges");
  const std::string ml = startLine("ml");
  EXPECT_THAT(ml, ::testing::StartsWith("starting tree: maximum likelihood (LG+G4, "));
  // six sequences: a tenth of the n - 3 interchanges, rounded up
  EXPECT_THAT(ml, ::testing::EndsWith(" from " + fromJoining + ", each chain after its own 1 random interchange"));
  EXPECT_THAT(startLine("user"), ::testing::EndsWith(" from the tree of s.tree"));
  // the search never lowers the log-likelihood of its start
  for (const std::string& line : {ml, startLine("user")}) {
    const std::size_t at = line.find("; lnL ");
    ASSERT_NE(at, std::string::npos) << line;
    double before = 0.0;
    double after = 0.0;
    ASSERT_EQ(std::sscanf(line.c_str() + at, "; lnL %lf to %lf", &before, &after), 2) << line;
    EXPECT_GE(after, before) << line;
  }

  const struct {
    std::vector<std::string> words;
    std::string message;
  } refused[] = {
      {{"--start", "nj", "-t", "s.tree"},
       "\nvantrel-rates: --start nj builds the starting tree from the alignment; it cannot be combined with -t\n"},
      {{"--start", "ml", "-t", "s.tree", "--fix-tree"},
       "\nvantrel-rates: --start ml changes the starting tree; it cannot be combined with --fix-tree\n"},
      {{"--start", "best"},
       "vantrel-rates: --start: best not in {ml,nj}\nRun with --help for more information.\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.message);
    const outcome o = runRates(dir, with({"-s", "s.phy", "-q", "--prefix", "refused"}, c.words));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, c.message);
  }
}

// The search shows its rounds and a signal stops it, with nothing written.
TEST(ratesProgram, aSignalStopsTheSearchOfTheStartingTree) {
  vantrelTest::ScratchDir dir;
  vantrelTest::writeFile(dir.file("many.fasta"), relatedSequences(150, 400));
  vantrelTest::backgroundProgram run(dir.path(), VANTREL_RATES_PROGRAM,
                                     "-s many.fasta --threads 1 --burnin 0 --steps 1 --thin 1");
  ASSERT_TRUE(run.waitForFile("bg-stderr.txt", "starting tree: maximum likelihood  round 1 "));
  const outcome stopped = run.stop(SIGINT);
  EXPECT_EQ(stopped.status, 130);
  EXPECT_THAT(stopped.err, ::testing::HasSubstr("starting tree: maximum likelihood  round 1 branch lengths  lnL "));
  EXPECT_THAT(stopped.err, ::testing::EndsWith("\nvantrel-rates: stopped by SIGINT while improving the starting "
                                               "tree; complete: nothing; nothing written\n"));
  EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"bg-stderr.txt", "bg-stdout.txt", "many.fasta"}));
}

}  // namespace
