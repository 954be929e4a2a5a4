// What a rerun of vantrel does to the results of an earlier run, through
// the executable: a rerun that fails, is stopped by a signal or meets a
// locked folder leaves every earlier result byte for byte as it was, and no
// temporary or lock file behind; a finished folder holds today's files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testSupport.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

namespace {

const std::string STUDY_MSA = "Runs/Nov17_1.0Alpha_6Tree/msa/simulateMSA.txt";
const std::string QUICK = " -b 40 -i 60 -c 20 -k 4";
// A burn-in that lasts until the run is stopped.
const std::string ENDLESS = " -b 100000000 -i 60 -k 4";

// Every file a finished study leaves in its working directory, besides the
// inputs and the caught streams.
const std::vector<std::string> FINISHED = {"Runs/Nov17_1.0Alpha_6Tree/NJTreeRates.txt",
                                           "Runs/Nov17_1.0Alpha_6Tree/comparison.txt",
                                           "Runs/Nov17_1.0Alpha_6Tree/mlTree.txt",
                                           "Runs/Nov17_1.0Alpha_6Tree/modelTreeRates.txt",
                                           "Runs/Nov17_1.0Alpha_6Tree/msa/simulateMSA.txt",
                                           "Runs/Nov17_1.0Alpha_6Tree/simRates/_simKorlin.txt",
                                           "VantrelRes/chain0_Log.txt",
                                           "VantrelRes/chain0_res.txt",
                                           "VantrelRes/chain0_trees.txt",
                                           "VantrelRes/quenby.txt",
                                           "chainTree.txt",
                                           "initTree.txt"};

// The working files, rewritten in place while a chain runs: not results.
bool isWorkingFile(const std::string& name) { return name == "chainTree.txt" || name == "initTree.txt"; }

void prepareStudy(const fs::path& folder) {
  fs::create_directories(folder / "Runs");
  fs::create_directories(folder / "Rates");
  fs::copy_file(std::string(VANTREL_EXAMPLES_DIR) + "/Rates/500_SH2_34_forSimulationBayes.txt",
                folder / "Rates" / "500_SH2_34_forSimulationBayes.txt");
  fs::copy_file(std::string(VANTREL_EXAMPLES_DIR) + "/modelTree.txt", folder / "modelTree.txt");
}

// Every file under folder (hidden ones included) but the inputs and the
// caught streams, with its content.
std::map<std::string, std::string> outputsIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file() && !entry.is_symlink()) continue;
    const std::string name = fs::relative(entry.path(), folder).string();
    if (name == "modelTree.txt" || name.rfind("Rates/", 0) == 0 || name.find("stdout.txt") != std::string::npos ||
        name.find("stderr.txt") != std::string::npos || name.rfind("elsewhere/", 0) == 0 ||
        name.rfind("other/", 0) == 0)
      continue;
    files[name] = vantrelTest::readFile(entry.path().string());
  }
  return files;
}

std::vector<std::string> namesOf(const std::map<std::string, std::string>& files) {
  std::vector<std::string> names;
  for (const auto& [name, content] : files) names.push_back(name);
  return names;
}

// A file's text without the lines that carry the time of the run.
std::string withoutTimeStamps(const std::string& text) {
  std::string kept;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
    const std::string line = text.substr(start, end - start);
    if (line.rfind("# the date is ", 0) != 0 && line.rfind("# created on ", 0) != 0) kept += line;
    start = end;
  }
  return kept;
}

const std::string SIMULATED_RATES = "Runs/Nov17_1.0Alpha_6Tree/simRates/_simKorlin.txt";

// The results, each byte for byte, but for the time stamp of the simulated
// rates, which a rerun simulates anew (the same rates from the same seed).
std::map<std::string, std::string> resultsOf(std::map<std::string, std::string> files) {
  std::erase_if(files, [](const auto& file) { return isWorkingFile(file.first); });
  if (files.count(SIMULATED_RATES) != 0) files[SIMULATED_RATES] = withoutTimeStamps(files[SIMULATED_RATES]);
  return files;
}

// A study folder with the results of one complete run.
class resultSafetyTest : public ::testing::Test {
protected:
  void SetUp() override {
    prepareStudy(dir.path());
    const vantrelTest::programRun first = run("-t modelTree.txt -s " + STUDY_MSA + QUICK);
    ASSERT_EQ(first.status, 0) << first.err;
    earlier = outputsIn(dir.path());
    ASSERT_EQ(namesOf(earlier), FINISHED);
    for (const std::string& name : FINISHED) {
      if (!isWorkingFile(name) && name != "VantrelRes/chain0_trees.txt") {
        EXPECT_FALSE(earlier[name].empty()) << name;
      }
    }
  }

  vantrelTest::programRun run(const std::string& arguments) {
    return vantrelTest::runProgram(dir, VANTREL_EXECUTABLE, arguments);
  }

  // The earlier results, byte for byte, and not a file more.
  void expectEarlierResults() {
    const std::map<std::string, std::string> now = outputsIn(dir.path());
    EXPECT_EQ(namesOf(now), FINISHED);
    EXPECT_EQ(resultsOf(now), resultsOf(earlier));
  }

  vantrelTest::ScratchDir dir;
  std::map<std::string, std::string> earlier;
};

}  // namespace

TEST_F(resultSafetyTest, AFailedRerunKeepsEveryEarlierResult) {
  const struct {
    std::string name;
    std::string arguments;
    std::string message;  // the last line on standard error
  } cases[] = {
      {"misspelled -s", "-t modelTree.txt -s Runs/no-such-alignment.txt" + QUICK,
       "Could not open the alignment file Runs/no-such-alignment.txt"},
      {"missing tree", "-t no-such.tree -s " + STUDY_MSA + QUICK, "Error - unable to locate tree file."},
      {"unreadable alignment", "-t modelTree.txt -s modelTree.txt" + QUICK,
       "Error reading mase file, error finding sequence remark"},
      {"misspelled -a", "-t modelTree.txt -s " + STUDY_MSA + QUICK + " -a Nobody",
       "The reference sequence (option -A) Nobody is not a leaf of the model tree modelTree.txt, whose leaves name "
       "the sequences of the simulated alignment " + STUDY_MSA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const vantrelTest::programRun rerun = run(c.arguments);
    EXPECT_EQ(rerun.status, 1);
    EXPECT_THAT(rerun.err, EndsWith("\n" + c.message + "\n"));
    expectEarlierResults();
  }
}

TEST_F(resultSafetyTest, ASignalStopsTheChainsAndKeepsEveryEarlierResult) {
  const struct {
    int signal;
    int status;
    std::string name;
  } cases[] = {{SIGTERM, 143, "SIGTERM"}, {SIGINT, 130, "SIGINT"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vantrelTest::backgroundProgram rerun(dir.path(), VANTREL_EXECUTABLE, "-t modelTree.txt -s " + STUDY_MSA + ENDLESS);
    ASSERT_TRUE(rerun.waitForFile("VantrelRes/chain0_res.txt.partial"));
    const vantrelTest::programRun stopped = rerun.stop(c.signal);
    EXPECT_EQ(stopped.status, c.status);
    EXPECT_THAT(stopped.err,
                EndsWith("\nvantrel: stopped by " + c.name +
                         " during the MCMC chains; written: simulateMSA.txt and _simKorlin.txt; not written: the "
                         "chains' files, quenby.txt, mlTree.txt, NJTreeRates.txt, modelTreeRates.txt and "
                         "comparison.txt (earlier files of these names are left as they were)\n"));
    // Standard output is flushed on the way out.
    EXPECT_THAT(stopped.out, HasSubstr(" Number of burning steps is:100000000\n"));
    // The same seed simulates the same alignment, so even the two files the
    // rerun wrote hold the earlier bytes.
    expectEarlierResults();
  }
}

TEST_F(resultSafetyTest, ASecondRunOnALockedFolderStopsAtOnce) {
  prepareStudy(dir.path() / "elsewhere");
  const struct {
    std::string name;
    std::string folder;     // where the second run starts
    std::string arguments;  // of the second run
    std::string locked;     // the folder it finds locked
  } cases[] = {
      {"the same folders", "", "", "VantrelRes//"},
      {"another study folder, the same output folder", "elsewhere", " -o ..", "..//VantrelRes//"},
      {"another output folder, the same study folder", "", " -o other", "Runs//Nov17_1.0Alpha_6Tree"},
  };
  fs::create_directory(dir.path() / "other");
  vantrelTest::backgroundProgram first(dir.path(), VANTREL_EXECUTABLE, "-t modelTree.txt -s " + STUDY_MSA + ENDLESS);
  ASSERT_TRUE(first.waitForFile("VantrelRes/chain0_res.txt.partial"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const vantrelTest::programRun second = vantrelTest::runProgramIn(
        dir.path() / c.folder, VANTREL_EXECUTABLE, "-t modelTree.txt -s " + STUDY_MSA + QUICK + c.arguments);
    EXPECT_EQ(second.status, 1);
    const std::string lockFile = c.locked + (c.locked.back() == '/' ? "" : "/") + ".vantrel.lock";
    EXPECT_THAT(second.err, EndsWith("\nAnother run is writing the folder " + c.locked + ": process " +
                                     std::to_string(first.pid()) + " holds its lock file " + lockFile + "\n"));
    EXPECT_EQ(vantrelTest::readFile((dir.path() / c.folder / lockFile).string()), std::to_string(first.pid()) + "\n");
  }
  // The refused runs wrote nothing in either study folder; in its own
  // output folder the last one made the empty report that reading the
  // options makes when there is none.
  for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "elsewhere")) {
    if (entry.is_regular_file()) {
      EXPECT_THAT(entry.path().filename().string(),
                  ::testing::AnyOf("modelTree.txt", "stdout.txt", "stderr.txt", "500_SH2_34_forSimulationBayes.txt"));
    }
  }
  std::vector<std::string> other;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "other"))
    if (entry.is_regular_file()) other.push_back(fs::relative(entry.path(), dir.path()).string());
  EXPECT_EQ(other, std::vector<std::string>{"other/VantrelRes/quenby.txt"});
  EXPECT_EQ(fs::file_size(dir.path() / "other" / "VantrelRes" / "quenby.txt"), 0u);
  EXPECT_EQ(first.stop(SIGTERM).status, 143);
  expectEarlierResults();
}

TEST_F(resultSafetyTest, AFailedWriteToStandardOutputEndsWithOne) {
  const vantrelTest::programRun full = vantrelTest::runProgramIn(
      dir.path(), VANTREL_EXECUTABLE, "-t modelTree.txt -s " + STUDY_MSA + QUICK, "/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_THAT(full.err, HasSubstr("\nvantrel: could not write the standard output ("));
  // The results themselves are complete: those of the same run as before,
  // time stamps aside.
  std::map<std::string, std::string> now = outputsIn(dir.path());
  ASSERT_EQ(namesOf(now), FINISHED);
  for (const std::string& name : FINISHED)
    EXPECT_EQ(withoutTimeStamps(now[name]), withoutTimeStamps(earlier[name])) << name;
}

// Copies of one SIGTERM (as `timeout` and batch schedulers send them, to
// the program and again to its process group) count as one, even while the
// program is held where no step checks the flag (a write to a full pipe):
// once the pipe is read again, the run stops as after a single signal, with
// its line and status.
TEST_F(resultSafetyTest, CopiesOfOneSignalCountOnce) {
  vantrelTest::backgroundProgram rerun(dir.path(), VANTREL_EXECUTABLE, "-t modelTree.txt -s " + STUDY_MSA + ENDLESS,
                                       true);
  ASSERT_TRUE(rerun.waitForFile("VantrelRes/chain0_res.txt.partial"));
  ASSERT_TRUE(rerun.waitForBlockedOutput());
  rerun.send(SIGTERM);
  ::usleep(50000);
  rerun.send(SIGTERM);
  ::usleep(100000);
  rerun.closeOutput();
  const vantrelTest::programRun stopped = rerun.wait();
  EXPECT_EQ(stopped.signal, 0);
  EXPECT_EQ(stopped.status, 143);
  EXPECT_THAT(stopped.err, HasSubstr("\nvantrel: stopped by SIGTERM during the MCMC chains;"));
  expectEarlierResults();
}

// A second signal, a second or more after the first, ends the program at
// once even where no step checks the flag (here a write to a full pipe),
// and still removes the temporary files and the locks.
TEST_F(resultSafetyTest, ASecondSignalEndsAtOnceAndRemovesTheTemporaryFiles) {
  vantrelTest::backgroundProgram rerun(dir.path(), VANTREL_EXECUTABLE, "-t modelTree.txt -s " + STUDY_MSA + ENDLESS,
                                       true);
  ASSERT_TRUE(rerun.waitForFile("VantrelRes/chain0_res.txt.partial"));
  ASSERT_TRUE(rerun.waitForBlockedOutput());
  rerun.send(SIGTERM);
  ::usleep(1300000);
  ASSERT_TRUE(fs::exists(dir.path() / "VantrelRes" / "chain0_res.txt.partial"));
  rerun.send(SIGTERM);
  const vantrelTest::programRun stopped = rerun.wait();
  EXPECT_EQ(stopped.signal, SIGTERM);
  expectEarlierResults();
}

// A closed pipe on standard output: the study runs to its end, its results
// are complete, and the program says so with status 1 (not SIGPIPE).
TEST_F(resultSafetyTest, AClosedPipeOnStandardOutputEndsWithOne) {
  vantrelTest::backgroundProgram rerun(dir.path(), VANTREL_EXECUTABLE, "-t modelTree.txt -s " + STUDY_MSA + QUICK,
                                       true, true);
  const vantrelTest::programRun closed = rerun.wait();
  EXPECT_EQ(closed.signal, 0);
  EXPECT_EQ(closed.status, 1);
  EXPECT_THAT(closed.err, EndsWith("\nvantrel: could not write the standard output (Broken pipe)\n"));
  std::map<std::string, std::string> now = outputsIn(dir.path());
  ASSERT_EQ(namesOf(now), FINISHED);
  for (const std::string& name : FINISHED)
    EXPECT_EQ(withoutTimeStamps(now[name]), withoutTimeStamps(earlier[name])) << name;
}
