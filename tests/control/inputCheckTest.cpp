// The checks a study makes before any long work, through the executable: the
// refusals with their exact messages and statuses, the warnings of runs that
// go on, the bounds of -k and -n, and a study whose chain reaches a shape so
// small that some categories give a column probability 0.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "testSupport.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

namespace fs = std::filesystem;

const std::string STUDY = "Runs/Nov17_1.0Alpha_6Tree";
const std::string STUDY_MSA = STUDY + "/msa/simulateMSA.txt";
// Ten inference steps with the default of one sample every 10 steps give exactly one sample. A
// smaller -i would bring the warning about chains without samples into the cases below that expect
// a single warning of another kind.
const std::string QUICK = " -b 5 -i 10 -k 4";
// A marker, not a real alignment. If it is still there after a refusal, the simulation did not
// overwrite the file; a run that completes with -s on this path reads what the study itself has
// written there.
const std::string EARLIER = "the alignment of an earlier run\n";

// A study folder with the bundled model tree and Rates file, the inputs of
// the golden runs, and a simulated alignment left by an earlier run.
void layOut(const vantrelTest::ScratchDir& dir) {
  // Creates the study folder and msa below it in one call; the marker written at the end needs
  // both.
  fs::create_directories(dir.path() / STUDY / "msa");
  fs::create_directories(dir.path() / "Rates");
  fs::copy_file(std::string(VANTREL_EXAMPLES_DIR) + "/Rates/500_SH2_34_forSimulationBayes.txt",
                dir.path() / "Rates" / "500_SH2_34_forSimulationBayes.txt");
  fs::copy_file(std::string(VANTREL_EXAMPLES_DIR) + "/modelTree.txt", dir.path() / "modelTree.txt");
  fs::copy_file(vantrelTest::dataPath("control/example6.phy"), dir.path() / "example6.phy");
  vantrelTest::writeFile(dir.file(STUDY_MSA), EARLIER);
}

// The arguments pass through as one string, and cases rely on shell syntax in it, such as '' for
// an empty value and $(printf ...) for control characters.
vantrelTest::programRun vantrel(const vantrelTest::ScratchDir& dir, const std::string& arguments) {
  return vantrelTest::runProgram(dir, VANTREL_EXECUTABLE, arguments);
}

// example6.phy with its sequences' residues changed by edit(name, residues),
// its first `keep` sequences only, then the rows of `extra` (name, residues).
std::string editedExample(const std::function<void(const std::string&, std::string&)>& edit, std::size_t keep = 6,
                          const std::vector<std::pair<std::string, std::string>>& extra = {}) {
  std::istringstream in(vantrelTest::readFile(vantrelTest::dataPath("control/example6.phy")));
  std::string header;
  // The old header is read only to get past it, since the number of rows may change; a new one is
  // written below.
  std::getline(in, header);
  std::vector<std::pair<std::string, std::string>> rows;
  std::string name, residues;
  while (in >> name >> residues) rows.emplace_back(name, residues);
  // keep must not exceed the number of rows read, because resize would then add rows with empty
  // names and residues.
  rows.resize(keep);
  rows.insert(rows.end(), extra.begin(), extra.end());
  // Counted after the extra rows are added: six kept and one extra give " 7 150". The width is
  // fixed, so edits and extra rows have to keep 150 residues.
  std::string text = " " + std::to_string(rows.size()) + " 150\n";
  for (auto& [n, r] : rows) {
    // The edit also sees the extra rows. It may change the residues in place, but the name is
    // read-only.
    edit(n, r);
    // Names are padded to 11 columns, so Extra is followed by six spaces. A name must have at most
    // 10 characters: at 11 the separating space is lost, and beyond that the unsigned subtraction
    // wraps.
    text += n + std::string(11 - n.size(), ' ') + r + "\n";
  }
  return text;
}

// For cases that change the number of sequences and not their residues.
void unchanged(const std::string&, std::string&) {}

// A null prepare means that the layout of layOut is used unchanged. The message is compared to its
// last character, unlike a prefix, so it has to be complete.
struct Refusal {
  std::string name;
  std::function<void(const vantrelTest::ScratchDir&)> prepare;
  std::string arguments;
  std::string message;  // the last line of standard error
};

}  // namespace

// Each case has one fault in an otherwise complete layout. Besides the message, the test checks
// that the refusal came early enough to leave the earlier run's alignment as it was.
TEST(inputCheckTest, FaultyInputsStopBeforeTheSimulationAndTheChains) {
  // The beginnings shared by several messages; each case adds the rejected value in double quotes.
  const std::string models = "j (JTT), w (WAG), d (Dayhoff), r (mtREV24), c (cpREV45), a (Poisson), n (JC), but it is ";
  const std::string formats = "c (clustal), f (fasta), m (mase), mo (molphy), p (phylip), but it is ";
  const std::vector<Refusal> cases = {
      {"unknown format letter", nullptr, "-t modelTree.txt -s example6.phy -q z",
       "The alignment format (option -Q) must be one of " + formats + "\"z\""},
      {"empty format", nullptr, "-t modelTree.txt -s example6.phy -q ''",
       "The alignment format (option -Q) must be one of " + formats + "\"\""},
      {"model without a letter", nullptr, "-t modelTree.txt -s example6.phy -q p -m LG",
       "The model (option -M) must be one of the letters " + models + "\"LG\""},
      {"unknown model letter, shown escaped", nullptr,
       "-t modelTree.txt -s example6.phy -q p -m \"$(printf 'z\\033[0m\\177')\"",
       "The model (option -M) must be one of the letters " + models + "\"z\\x1B[0m\\x7F\""},
      {"one category", nullptr, "-t modelTree.txt -s " + STUDY_MSA + " -k 1",
       "The number of discrete gamma categories (option -K) must be at least 2 for the empirical-Bayes estimates of "
       "the study, but it is 1"},
      {"largest int of categories", nullptr, "-t modelTree.txt -s " + STUDY_MSA + " -k 2147483647",
       "-K 2147483647 is too many categories: the category boundaries of the discrete gamma are found to within "
       "1e-5 in probability, so categories of probability 1/K stay apart only for K up to 50000"},
      {"one category beyond the quantile search", nullptr, "-t modelTree.txt -s " + STUDY_MSA + " -k 50001",
       "-K 50001 is too many categories: the category boundaries of the discrete gamma are found to within 1e-5 in "
       "probability, so categories of probability 1/K stay apart only for K up to 50000"},
      {"reference name that is no leaf of the simulating tree", nullptr,
       "-t modelTree.txt -s " + STUDY_MSA + " -a Humann",
       "The reference sequence (option -A) Humann is not a leaf of the model tree modelTree.txt, whose leaves name "
       "the sequences of the simulated alignment " +
           STUDY_MSA},
      {"reference name that is no sequence", nullptr, "-t modelTree.txt -s example6.phy -q p -a Humann",
       "The reference sequence (option -A) Humann is not a sequence of the alignment example6.phy"},
      {"sequence that is no leaf",
       [](const vantrelTest::ScratchDir& d) {
         // The added row has 150 residues like the others, so its name is the only thing wrong
         // with it.
         vantrelTest::writeFile(d.file("seven.phy"), editedExample(unchanged, 6, {{"Extra", std::string(150, 'A')}}));
       },
       "-t modelTree.txt -s seven.phy -q p", "The sequence \"Extra\" is not a leaf of the starting tree"},
      {"alignment file missing", nullptr, "-t modelTree.txt -s absent.txt",
       "Could not open the alignment file absent.txt"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    const vantrelTest::ScratchDir dir;
    layOut(dir);
    if (c.prepare) c.prepare(dir);
    const vantrelTest::programRun r = vantrel(dir, c.arguments);
    EXPECT_EQ(r.status, 1);
    // The blank line before the message and the newline after it are part of the match, so nothing
    // may follow the message on standard error.
    EXPECT_THAT(r.err, EndsWith("\n\n" + c.message + "\n"));
    // Nothing simulated over the earlier alignment, no chain started.
    EXPECT_EQ(vantrelTest::readFile(dir.file(STUDY_MSA)), EARLIER);
    EXPECT_FALSE(fs::exists(dir.path() / "VantrelRes" / "chain0_res.txt"));
    // The driver prints this heading with its parameters before the chains run, so its absence
    // shows that the stop came earlier.
    EXPECT_THAT(r.out, Not(HasSubstr("Chain Parameters")));
  }
}

// Tests both sides of the open-file bound with real runs, then the memory bound with a request
// that is refused before anything is allocated for it.
TEST(inputCheckTest, ChainsAndCategoriesAreBoundedByOpenFilesAndMemory) {
  // With 64 open files, 12 chains fit (4 files each and 16 for the run) and
  // run to the end; 13 are refused at once.
  const struct {
    // 12 chains need 12 * 4 + 16 = 64 files, exactly the limit; 13 would need 68.
    int chains;
    int status;
    std::string message;
  } files[] = {
      {12, 0, ""},
      {13, 1,
       "-N 13 is too many chains: each chain keeps 4 files open, and this process may open 64 files (RLIMIT_NOFILE, "
       "ulimit -n), which allows at most 12 chains"},
  };
  for (const auto& c : files) {
    SCOPED_TRACE(c.chains);
    const vantrelTest::ScratchDir dir;
    layOut(dir);
    // The limit is lowered in the shell and inherited through exec, so the test process keeps its
    // own. exec also makes the program's exit status that of the shell.
    const std::string command = "ulimit -n 64 && exec " + vantrelTest::shellQuoted(VANTREL_EXECUTABLE) +
                                " -t modelTree.txt -s " + STUDY_MSA + " -b 2 -i 4 -e 2 -k 2 -n " +
                                std::to_string(c.chains);
    // Quoted twice: the program's path inside the command, then the whole command, so that sh
    // receives it as the single argument of -c.
    const vantrelTest::programRun r =
        vantrelTest::runProgram(dir, "/bin/sh", "-c " + vantrelTest::shellQuoted(command));
    // Shows at most the last 300 characters. The size is compared first because the unsigned
    // subtraction would wrap for a shorter text.
    EXPECT_EQ(r.status, c.status) << r.err.substr(r.err.size() > 300 ? r.err.size() - 300 : 0);
    if (c.status == 0) {
      // Chains are numbered from 0, so the last of 12 is chain11; its file shows that the run got
      // through all of them.
      EXPECT_TRUE(fs::exists(dir.path() / "VantrelRes" / ("chain" + std::to_string(c.chains - 1) + "_res.txt")));
    } else {
      EXPECT_THAT(r.err, EndsWith("\n\n" + c.message + "\n"));
      EXPECT_FALSE(fs::exists(dir.path() / "VantrelRes" / "chain0_res.txt"));
    }
  }
  // 4996 chains' posteriors of 150 columns in 50000 categories: about 1.8 TB,
  // more than any machine this runs on; the open files allow them.
  const vantrelTest::ScratchDir dir;
  layOut(dir);
  // 4996 * 4 + 16 is exactly 20000, so the open-file check lets the run through to the memory
  // check, and 50000 is the largest -k accepted. Status 77 comes from the shell when it cannot set
  // the limit, which tells that apart from a refusal by the program.
  const std::string command = "ulimit -n 20000 || exit 77; exec " + vantrelTest::shellQuoted(VANTREL_EXECUTABLE) +
                              " -t modelTree.txt -s " + STUDY_MSA + " -k 50000 -n 4996";
  const vantrelTest::programRun r = vantrelTest::runProgram(dir, "/bin/sh", "-c " + vantrelTest::shellQuoted(command));
  // The file-limit cases above have already been checked by now; the skip gives up only the memory
  // part.
  if (r.status == 77) GTEST_SKIP() << "the open-file limit cannot be raised to 20000 here";
  EXPECT_EQ(r.status, 1);
  // One chain takes 48 * 150 * 50000 = 360000000 bytes. The 4996 chains and one more such share
  // for the estimators make 4997 * 360000000 = 1798920000000. The match stops before the machine's
  // own memory, which differs from one machine to the next, and the next check picks up after that
  // number.
  EXPECT_THAT(r.err, HasSubstr("\n\n-K 50000 with -N 4996 needs too much memory: the site posteriors of 150 columns "
                               "take about 48 bytes per column, category and chain (and as much again for the "
                               "estimators), 1798920000000 bytes in all, and this machine has "));
  EXPECT_THAT(r.err, EndsWith(" bytes (sysconf _SC_PHYS_PAGES)\n"));
  EXPECT_EQ(vantrelTest::readFile(dir.file(STUDY_MSA)), EARLIER);
}

// These runs are poor but valid: they must finish with status 0 and say what is wrong in one
// warning. The case with one sample marks the border, since 20 steps with a sample every 20 give
// one sample and no warning, while 19 steps give none and a warning.
TEST(inputCheckTest, PoorRunsGoOnWithAWarning) {
  const struct {
    std::string name;
    std::function<void(const vantrelTest::ScratchDir&)> prepare;
    std::string arguments;
    // Compared as a complete line, so the numbers and the file names in it count too.
    std::string warning;  // a whole line of standard error; empty: no warning at all
  } cases[] = {
      {"no burn-in and no inference", nullptr, "-t modelTree.txt -s " + STUDY_MSA + " -b 0 -i 0 -k 4",
       "Warning: the chains take no sample (0 inference steps, option -I, and a sample every 10 steps, option -E): "
       "the MCMC rates in VantrelRes//quenby.txt and the mcmc row of comparison.txt are meaningless"},
      {"thinning beyond the inference", nullptr, "-t modelTree.txt -s " + STUDY_MSA + " -b 5 -i 19 -e 20 -k 4",
       "Warning: the chains take no sample (19 inference steps, option -I, and a sample every 20 steps, option -E): "
       "the MCMC rates in VantrelRes//quenby.txt and the mcmc row of comparison.txt are meaningless"},
      {"one sample", nullptr, "-t modelTree.txt -s " + STUDY_MSA + " -b 5 -i 20 -e 20 -k 4", ""},
      {"three leaves",
       [](const vantrelTest::ScratchDir& d) {
         // The simulated alignment takes its sequences from the leaves of this tree, so a tree of
         // three leaves is enough to bring the warning about.
         vantrelTest::writeFile(d.file("t3.tree"), "(Human:0.061,Mouse:0.094,Chicken:0.138);\n");
       },
       "-t t3.tree -s " + STUDY_MSA + QUICK,
       "Warning: the model tree t3.tree has only 3 leaves, the sequences of the simulated alignment: with fewer than "
       "4 sequences there is one unrooted tree, and the rates rest on very little data"},
      {"three sequences",
       [](const vantrelTest::ScratchDir& d) {
         vantrelTest::writeFile(d.file("t3.tree"), "(Human:0.061,Mouse:0.094,Chicken:0.138);\n");
         // The first three sequences must be named after the three leaves of t3.tree, since a
         // sequence that is no leaf is refused.
         vantrelTest::writeFile(d.file("three.phy"), editedExample(unchanged, 3));
       },
       "-t t3.tree -s three.phy -q p" + QUICK,
       "Warning: the alignment three.phy has only 3 sequences: with fewer than 4 sequences there is one unrooted "
       "tree, and the rates rest on very little data"},
      {"columns of gaps and unknown characters",
       [](const vantrelTest::ScratchDir& d) {
         vantrelTest::writeFile(d.file("gaps.phy"), editedExample([](const std::string& name, std::string& r) {
                                  // Indices count from 0 and the warning counts columns from 1: 4,
                                  // 9 and 149 are reported as 5, 10 and 150. The last one also
                                  // covers the end of the alignment.
                                  r[4] = '-';
                                  // Mixes an X in one sequence with gaps in the others: unknown
                                  // characters and gaps together still make a column without data.
                                  r[9] = name == "Human" ? 'X' : '-';
                                  r[149] = '-';
                                  // Column 11 has a gap in one sequence only and must stay out of
                                  // the list.
                                  if (name == "Mouse") r[10] = '-';  // not all: a column with data
                                }));
       },
       "-t modelTree.txt -s gaps.phy -q p" + QUICK,
       "Warning: the alignment gaps.phy has 3 columns of gaps (or unknown characters) only (5, 10, 150): they carry "
       "no data, and the rates given there are those of the prior"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const vantrelTest::ScratchDir dir;
    layOut(dir);
    if (c.prepare) c.prepare(dir);
    const vantrelTest::programRun r = vantrel(dir, c.arguments);
    // On failure the end of standard error is shown, at most 300 characters, where the reason for
    // a stop is printed.
    EXPECT_EQ(r.status, 0) << r.err.substr(r.err.size() > 300 ? r.err.size() - 300 : 0);
    EXPECT_THAT(r.out, HasSubstr("The simulation study is complete"));
    if (c.warning.empty()) {
      EXPECT_THAT(r.err, Not(HasSubstr("Warning")));
    } else {
      EXPECT_THAT(r.err, HasSubstr("\n" + c.warning + "\n"));
      // The first and the last place of the word are the same only if it occurs once.
      EXPECT_EQ(r.err.find("Warning"), r.err.rfind("Warning"));  // one warning only
    }
  }
}

// Runs the same study twice, once with each engine, and requires a complete report with usable
// rates from both before comparing them.
TEST(inputCheckTest, ZeroProbabilityCategoriesOfASmallShapeLeaveTheStudyComplete) {
  // The chain starts from alpha 0.0145: the lowest of the 16 categories has a
  // rate near 1e-88, at which the Jukes-Cantor transition probabilities round
  // to the identity, and every variable column has probability 0 there. The
  // study used to stop with status 3 and an empty report; the fast engine and
  // the reference path must now agree byte for byte.
  std::string results[2];
  // The loop value chooses the engine and is also the index into results: 0 for the fast engine, 1
  // for the reference path.
  for (const int reference : {0, 1}) {
    SCOPED_TRACE(reference ? "reference path" : "fast engine");
    const vantrelTest::ScratchDir dir;
    layOut(dir);
    fs::copy_file(vantrelTest::dataPath("control/brown5_150.molphy"), dir.path() / "brown5.txt");
    fs::copy_file(vantrelTest::dataPath("reference/brown5.tree"), dir.path() / "brown5.tree");
    // These words are arguments of env: either an assignment that selects the reference path or
    // -u, which drops an inherited setting. Each pass thus fixes its engine whatever the caller's
    // environment holds.
    const std::string arguments = std::string(reference ? "VANTREL_ENGINE=reference " : "-u VANTREL_ENGINE ") +
                                  vantrelTest::shellQuoted(VANTREL_EXECUTABLE) +
                                  " -t brown5.tree -s brown5.txt -Q mo -M n -B 300 -I 600";
    const vantrelTest::programRun r = vantrelTest::runProgram(dir, "/usr/bin/env", arguments);
    // An ASSERT, because the files read below mean nothing after a run that failed.
    ASSERT_EQ(r.status, 0) << r.err.substr(r.err.size() > 600 ? r.err.size() - 600 : 0);
    const std::string report = vantrelTest::readFile(dir.file("VantrelRes/quenby.txt"));
    // Makes sure that the run really stays at the small shape. With a larger alpha the rest could
    // pass without meeting a category of probability 0. Further digits may follow 0.0145.
    EXPECT_THAT(report, HasSubstr(" average alpha is: 0.0145"));
    std::istringstream rows(report);
    std::string line;
    int positions = 0;
    while (std::getline(rows, line)) {
      std::istringstream fields(line);
      int pos = 0;
      std::string residue;
      double rate = NAN;
      // The heading and summary lines do not begin with an integer, so reading pos fails and they
      // are passed over. Only lines with a position, a residue and a rate are counted.
      if (!(fields >> pos >> residue >> rate)) continue;
      ++positions;
      EXPECT_TRUE(std::isfinite(rate) && rate >= 0.0) << line;
    }
    // Also catches a rate printed as nan or inf that the stream does not read as a number: its
    // line is passed over above, and the count falls short of 150.
    EXPECT_EQ(positions, 150);
    // Joins the report, the first chain's results, the comparison table and the standard output,
    // so that a difference in any of them shows.
    results[reference] = report + vantrelTest::readFile(dir.file("VantrelRes/chain0_res.txt")) +
                         vantrelTest::readFile(dir.file(STUDY + "/comparison.txt")) + r.out;
  }
  // Compared after both passes, as exact text: a difference in the last printed digit is enough to
  // fail.
  EXPECT_EQ(results[0], results[1]);
}
