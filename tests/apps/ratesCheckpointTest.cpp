// vantrel-rates stopped (by a signal, by its time limit) and resumed from
// its checkpoint, as users run it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "testSupport.h"

namespace {

using outcome = vantrelTest::programRun;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

outcome runRates(const vantrelTest::ScratchDir& dir, const std::string& arguments) {
  return vantrelTest::runProgram(dir, VANTREL_RATES_PROGRAM, " " + arguments, false);
}

std::vector<std::string> filesIn(const vantrelTest::ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The files of a run whose bytes depend on nothing but its seed and options.
std::vector<std::string> resultsOf(int chains) {
  std::vector<std::string> suffixes = {".rates.tsv", ".trees", ".con.tree", ".diagnostics.tsv"};
  for (int i = 1; i <= chains; ++i) suffixes.push_back(".chain" + std::to_string(i) + ".log");
  return suffixes;
}

void expectSameResults(const vantrelTest::ScratchDir& dir, const std::string& expected, const std::string& prefix,
                       int chains) {
  for (const std::string& suffix : resultsOf(chains)) {
    const std::string want = vantrelTest::readFile(dir.file(expected + suffix));
    ASSERT_FALSE(want.empty()) << expected + suffix;
    EXPECT_TRUE(want == vantrelTest::readFile(dir.file(prefix + suffix))) << prefix + suffix;
  }
}

// The steps of a stop's message: "... after N steps per chain ...".
long stepsOf(const std::string& err) {
  std::smatch m;
  if (!std::regex_search(err, m, std::regex(" after ([0-9]+) steps per chain"))) return -1;
  return std::stol(m[1]);
}

const std::string program = VANTREL_RATES_PROGRAM;

}  // namespace

// Stopped by SIGTERM or SIGINT in the burn-in or the sampling, on four
// threads or one, and resumed on the other: every result file is the one
// of the run that never stopped, byte for byte; the checkpoint and the
// streams kept for it are gone at the end. So too for models with
// parameters sampled beside the tree (HKY+I and GTR on DNA; the matrix of
// an average over three).
TEST(ratesCheckpoint, aStoppedAndResumedRunWritesTheFilesOfTheRunThatNeverStopped) {
  vantrelTest::ScratchDir dir;
  std::filesystem::copy_file(vantrelTest::dataPath("reference/stewart6.phy"), dir.file("s.phy"));
  std::filesystem::copy_file(vantrelTest::dataPath("sequences/nuc4_clustalo.phy"), dir.file("n.phy"));
  const std::string settings = " -q --chains 4 --burnin 300 --steps 2500";
  const std::string words = "-s s.phy" + settings;
  ASSERT_EQ(runRates(dir, words + " --threads 2 --prefix whole").status, 0);
  const struct {
    const char* name;
    const char* signalName;
    int signal;
    int status;
    int threads;
    int resumeThreads;
    std::string waitFor;  // in chain 1's streamed trace
    std::string input;
    std::string model;
  } cases[] = {{"SIGTERM", "SIGTERM", SIGTERM, 143, 4, 1, "\n800\t", "s.phy", ""},
               {"SIGINT", "SIGINT", SIGINT, 130, 1, 4, "", "s.phy", ""},
               {"HKYI", "SIGTERM", SIGTERM, 143, 4, 1, "\n800\t", "n.phy", " -m HKY+I"},
               {"GTR", "SIGINT", SIGINT, 130, 1, 4, "\n800\t", "n.phy", " -m GTR"},
               {"mixed", "SIGINT", SIGINT, 130, 1, 4, "\n800\t", "s.phy", " -m mixed"},
               {"heated", "SIGTERM", SIGTERM, 143, 4, 1, "\n800\t", "s.phy", " --heated 3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string caseWords = "-s " + c.input + settings + c.model;
    std::string expected = "whole";
    if (caseWords != words) {
      expected = std::string("whole") + c.name;
      ASSERT_EQ(runRates(dir, caseWords + " --threads 2 --prefix " + expected).status, 0);
    }
    const std::string prefix = std::string("stopped") + c.name;
    const std::string first = caseWords + " --threads " + std::to_string(c.threads) + " --prefix " + prefix;
    vantrelTest::backgroundProgram run(dir.path(), program, first);
    ASSERT_TRUE(run.waitForFile(prefix + ".chain1.log.partial", c.waitFor));
    const outcome stopped = run.stop(c.signal);
    EXPECT_EQ(stopped.status, c.status);
    EXPECT_THAT(stopped.err, StartsWith(std::string("vantrel-rates: stopped by ") + c.signalName + " after "));
    EXPECT_THAT(stopped.err, EndsWith(" steps per chain; complete: the checkpoint " + prefix + ".ckp; not written: " +
                                      prefix + ".rates.tsv, .diagnostics.tsv, .chain1..4.log, .trees, .con.tree and .log "
                                               "(earlier files of these names are left as they were); to continue: " +
                                      program + " " + first + " --resume\n"));
    const long steps = stepsOf(stopped.err);
    if (!c.waitFor.empty()) {
      EXPECT_GE(steps, 1300);
    }
    EXPECT_LT(steps, 2800) << "the run ended before it was stopped";
    EXPECT_TRUE(std::filesystem::exists(dir.file(prefix + ".ckp")));
    EXPECT_FALSE(std::filesystem::exists(dir.file(prefix + ".rates.tsv")));

    const outcome resumed = runRates(
        dir, caseWords + " --threads " + std::to_string(c.resumeThreads) + " --prefix " + prefix + " --resume");
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    expectSameResults(dir, expected, prefix, 4);
    EXPECT_THAT(vantrelTest::readFile(dir.file(prefix + ".log")),
                HasSubstr("\ncheckpoint: resumed from " + prefix + ".ckp at step " + std::to_string(steps) +
                          " per chain\n"));
    if (c.model == std::string(" --heated 3")) {
      const std::string log = vantrelTest::readFile(dir.file(prefix + ".log"));
      EXPECT_THAT(log, HasSubstr("\nheated chains: 3 per chain, inverse temperatures 1, 0.909091, 0.833333 (1 / (1 + "
                                 "0.1 i)), the likelihood raised to them and the prior not;"));
      // one swap proposed after each of the 2800 steps, shared by the three pairs
      const std::regex swaps("\nchain 4 swaps accepted \\(heats i-j accepted/proposed\\): 1-2 [01][.][0-9]{2} "
                             "\\([0-9]+/([0-9]+)\\), 1-3 [01][.][0-9]{2} \\([0-9]+/([0-9]+)\\), 2-3 [01][.][0-9]{2} "
                             "\\([0-9]+/([0-9]+)\\)\n");
      std::smatch m;
      ASSERT_TRUE(std::regex_search(log, m, swaps)) << log;
      EXPECT_EQ(std::stol(m[1]) + std::stol(m[2]) + std::stol(m[3]), 2800);
    }
    for (const std::string& name : filesIn(dir)) {
      EXPECT_THAT(name, ::testing::Not(EndsWith(".partial")));
      EXPECT_THAT(name, ::testing::Not(EndsWith(".ckp")));
    }
  }

  // Ended at once by a second signal (or killed) after a checkpoint every
  // 0.3 s (on one thread, so that the run lasts): the last complete
  // checkpoint and the streams it names are left, and the run goes on from
  // them, on four threads, to the same files.
  {
    SCOPED_TRACE("a second signal");
    const std::string first = words + " --threads 1 --checkpoint-minutes 0.005 --prefix killed";
    vantrelTest::backgroundProgram run(dir.path(), program, first);
    ASSERT_TRUE(run.waitForFile("killed.ckp"));
    run.send(SIGTERM);
    const outcome ended = run.stop(SIGINT);
    EXPECT_NE(ended.status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("killed.ckp")));
    const outcome resumed = runRates(dir, words + " --threads 4 --prefix killed --resume");
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    expectSameResults(dir, "whole", "killed", 4);
  }
}

// At its time limit a run writes the results so far, marked as not
// converged, and its checkpoint, with status 0; they are the results of a
// run of that many steps. --resume goes on (here to a new time limit).
TEST(ratesCheckpoint, aTimeLimitWritesTheResultsSoFarAndTheRunGoesOnFromThem) {
  vantrelTest::ScratchDir dir;
  std::filesystem::copy_file(vantrelTest::dataPath("reference/stewart6.phy"), dir.file("s.phy"));
  // the trees thinned alike (by default the thinning follows the run's length)
  const std::string start = "-s s.phy -q --chains 2 --burnin 300 --tree-thin 3 --start nj";
  const std::string words = start + " --prefix p";
  const std::string limited = words + " --steps 100000000 --time-limit 0:00:03";
  long before = 0;  // each run makes at least a block: the first ends the burn-in
  for (const std::string& resume : {std::string(), std::string(" --resume")}) {
    SCOPED_TRACE(resume);
    const outcome stopped = runRates(dir, limited + resume);
    EXPECT_EQ(stopped.status, 0);
    const long steps = stepsOf(stopped.err);
    ASSERT_GT(steps, before) << stopped.err;
    before = steps;
    EXPECT_EQ(stopped.err, "vantrel-rates: stopped at the time limit (--time-limit 0:00:03) after " +
                               std::to_string(steps) +
                               " steps per chain, not converged; the results so far are written; to continue: " +
                               program + " " + limited + " --resume\n");
    const std::string outcomeText = "NOT CONVERGED: stopped at the time limit (--time-limit 0:00:03) after " +
                                    std::to_string(steps) +
                                    " of at most 100000300 steps per chain; the rates are written but the run is "
                                    "not complete (continue it with --resume)";
    EXPECT_THAT(stopped.out, HasSubstr("; " + outcomeText + "\n"));
    EXPECT_THAT(vantrelTest::readFile(dir.file("p.log")), HasSubstr("\noutcome: " + outcomeText + "\n"));
    const std::string note =
        "run\tNA\tNA\tfail\tnot converged: stopped at the time limit after " + std::to_string(steps) + " steps per chain\n";
    std::string diagnostics = vantrelTest::readFile(dir.file("p.diagnostics.tsv"));
    ASSERT_THAT(diagnostics, EndsWith(note));
    EXPECT_TRUE(std::filesystem::exists(dir.file("p.ckp")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("p.chain1.log")));
    // the results of a run of as many steps (once: after the resume, which
    // continued the traces committed at the first limit)
    if (resume.empty()) continue;
    const std::string fixed = "fixed" + std::to_string(steps);
    ASSERT_EQ(runRates(dir, start + " --prefix " + fixed + " --steps " +
                                std::to_string(steps - 300))
                  .status,
              0);
    diagnostics.resize(diagnostics.size() - note.size());
    EXPECT_EQ(diagnostics, vantrelTest::readFile(dir.file(fixed + ".diagnostics.tsv")));
    for (const std::string suffix : {".rates.tsv", ".trees", ".con.tree", ".chain1.log", ".chain2.log"})
      EXPECT_TRUE(vantrelTest::readFile(dir.file("p" + std::string(suffix))) ==
                  vantrelTest::readFile(dir.file(fixed + suffix)))
          << suffix;
  }
}

// What --resume refuses, each with the file and the cause; a refusal
// changes nothing of the checkpoint or its streams.
TEST(ratesCheckpoint, aResumeOfAnotherRunOrOfDamagedFilesIsRefused) {
  vantrelTest::ScratchDir dir;
  std::filesystem::copy_file(vantrelTest::dataPath("reference/stewart6.phy"), dir.file("s.phy"));
  const std::string words = "-s s.phy -q --chains 2 --burnin 300 --steps 100000000 --prefix p";
  {
    vantrelTest::backgroundProgram run(dir.path(), program, words);
    ASSERT_TRUE(run.waitForFile("p.chain1.log.partial", "\n400\t"));
    ASSERT_EQ(run.stop(SIGTERM).status, 143);
  }
  const std::string checkpoint = vantrelTest::readFile(dir.file("p.ckp"));
  const std::string trees = vantrelTest::readFile(dir.file("p.chain1.trees.partial"));
  const std::string advice =
      "; a run resumes with the options that change its results as they were (--threads, --time-limit, "
      "--checkpoint-minutes, --quiet and --plot may change): give them as before, or start anew with --redo\n";
  std::string text = vantrelTest::readFile(dir.file("s.phy"));
  const std::size_t residue = text.find_first_of("ACDEFGHIKLMNPQRSTVWY", text.find('\n') + 12);
  text[residue] = text[residue] == 'A' ? 'C' : 'A';
  vantrelTest::writeFile(dir.file("other.phy"), text);
  const struct {
    std::string arguments;
    std::string err;
  } cases[] = {
      {words + " --seed 8 --resume",
       "\np.ckp: was written by a run with --seed 20240101, and this run has --seed 8" + advice},
      {words + " --thin 5 --resume", "\np.ckp: was written by a run with --thin 10, and this run has --thin 5" + advice},
      {words + " --heated 2 --resume",
       "\np.ckp: was written by a run with --heated 1, and this run has --heated 2" + advice},
      {words + " -m WAG --resume", "\np.ckp: was written by a run with -m LG, and this run has -m WAG" + advice},
      {words + " --precision single --resume",
       "\np.ckp: was written by a run with --precision double, and this run has --precision single" + advice},
      {"-s other.phy -q --chains 2 --burnin 300 --steps 100000000 --prefix p --resume",
       "\np.ckp: was written by a run of another alignment" + advice},
      {words, "\np.ckp: holds the checkpoint of an earlier run of these files: continue it with --resume, or start "
              "anew with --redo (or name other files with --prefix)\n"},
      {"-s s.phy -q --prefix q --resume",
       "\nq.ckp: does not exist, so there is no run of these files to resume (a run writes it every "
       "--checkpoint-minutes and when it is stopped); run without --resume to start one\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const outcome refused = runRates(dir, c.arguments);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, c.err);
  }
  for (const std::string limit : {"0", "1:5", "1:60", "2h", "1:00:00:00", "0:00"}) {
    const outcome refused = runRates(dir, "-s s.phy -q --time-limit '" + limit + "'");
    EXPECT_EQ(refused.status, 1) << limit;
    EXPECT_EQ(refused.err,
              "\nvantrel-rates: --time-limit: must be minutes M, or hours and minutes H:MM, or H:MM:SS, above 0, "
              "not " + limit + "\n");
  }
  EXPECT_TRUE(vantrelTest::readFile(dir.file("p.ckp")) == checkpoint);
  EXPECT_TRUE(vantrelTest::readFile(dir.file("p.chain1.trees.partial")) == trees);

  // Damaged: the streamed trees cut short; the checkpoint cut short.
  vantrelTest::writeFile(dir.file("p.chain1.trees.partial"), trees.substr(0, trees.size() / 2));
  outcome refused = runRates(dir, words + " --resume");
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err, StartsWith("\np.chain1.trees.partial: does not hold the "));
  EXPECT_THAT(refused.err, EndsWith(" bytes that p.ckp names (it is missing, shorter or changed), nor does "
                                    "p.chain1.trees; the run cannot be resumed\n"));
  vantrelTest::writeFile(dir.file("p.ckp"), checkpoint.substr(0, checkpoint.size() - 100));
  refused = runRates(dir, words + " --resume");
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err, StartsWith("\np.ckp: is not a complete checkpoint (its length is "));
  EXPECT_THAT(refused.err, EndsWith("); the run cannot be resumed from it: start anew with --redo\n"));
  // --redo starts anew, and the finished run leaves no checkpoint.
  const outcome anew = runRates(dir, "-s s.phy -q --chains 2 --burnin 300 --steps 300 --prefix p --redo");
  EXPECT_EQ(anew.status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("p.ckp")));
}
