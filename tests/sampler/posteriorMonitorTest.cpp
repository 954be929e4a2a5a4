// The monitors of a run: every one hears every block in the order attached,
// and their files replace the earlier ones together or not at all.
#include "sampler/posteriorMonitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/errorMsg.h"
#include "common/outputSet.h"
#include "models/gammaDistribution.h"
#include "models/modelTable.h"
#include "sequences/alignmentInput.h"
#include "testSupport.h"
#include "trees/treeUtil.h"
#include "trees/userTreeReader.h"

namespace {

// A file of the states it heard (streamed), or of the run's last status (at
// the end); it may fail when it finishes, or end the run after its first
// block.
class stateMonitor : public posteriorMonitor {
public:
  // The log is held by reference and shared by the monitors of a test, so the order of calls
  // across monitors shows in one sequence. It must outlive them, which is why each test declares
  // it before the monitorSet.
  stateMonitor(const std::string& path, std::vector<std::string>& heard, std::string name, bool streams)
      : _file(std::make_unique<outputFile>(path)), _heard(heard), _name(std::move(name)), _streams(streams) {}
  // Logs one entry per call, not per sample, so the burn-in block, which adds no lines to the
  // file, still shows up in the log.
  void samples(int chain, const std::vector<posteriorSample>& taken) override {
    _heard.push_back(_name + " chain " + std::to_string(chain));
    if (_streams)
      for (const posteriorSample& s : taken) _file->stream() << chain << ' ' << s.state << '\n';
  }
  void blockDone(const posteriorRunStatus& status) override {
    _heard.push_back(_name + " block " + std::to_string(status.steps));
  }
  bool endHere(const posteriorRunStatus& /*status*/) override { return endAfterFirstBlock; }
  // Logs the call before it can fail. The pointer returned does not own the file: the monitor
  // keeps it, so the monitor has to live until its files have been put in place.
  std::vector<outputFile*> finish(const posteriorRun& run) override {
    _heard.push_back(_name + " finish");
    if (failing) errorMsg::reportError(_file->path() + ": cannot be written (a test)");
    if (!_streams) _file->stream() << "steps " << run.status().steps << '\n';
    return {_file.get()};
  }
  // Both switches are set after attaching, through the reference that attach returns.
  bool failing = false;
  bool endAfterFirstBlock = false;

private:
  std::unique_ptr<outputFile> _file;
  std::vector<std::string>& _heard;
  std::string _name;
  bool _streams;
};

// GoogleTest builds a new fixture for each test, so settings changed in one do not reach the next.
class posteriorMonitorTest : public ::testing::Test {
protected:
  posteriorMonitorTest()
      : input(alignmentInput::read(vantrelTest::dataPath("reference/stewart6.phy"))),
        process(modelTable::makeProcess(modelTable::modelNamed("JTT"), gammaDistribution(1.0, 4))),
        start(dendrix_v1_0_0::userTreeReader::read(vantrelTest::dataPath("reference/stewart6.tree"))) {
    sc = input.container;
    sc.changeGapsToMissingData();
    dendrix_v1_0_0::rootToUnrootedTree(start);
    chainSettings.categories = 4;
    run.chains = 2;
    run.threads = 2;
    run.seed = 5;
    // Burn-in and sampling give 50 + 100 = 150 steps, cut into three blocks of 50. At one sample
    // every 10 steps, each chain yields 100 / 10 = 10 samples, 5 in each sampling block.
    run.burnin = 50;
    run.thin = 10;
    run.fixedSteps = 100;
    run.blockSteps = 50;
  }

  alignmentInput::result input;
  sequenceContainer1G sc;
  std::unique_ptr<stochasticProcess> process;
  dendrix_v1_0_0::tree start;
  posteriorSettings chainSettings;
  posteriorRunSettings run;
  vantrelTest::ScratchDir dir;
};

}  // namespace

TEST_F(posteriorMonitorTest, EveryMonitorHearsEveryBlockInOrderAndTheFilesComeTogether) {
  std::vector<std::string> heard;
  monitorSet monitors;
  monitors.attach(std::make_unique<stateMonitor>(dir.file("states"), heard, "a", true));
  monitors.attach(std::make_unique<stateMonitor>(dir.file("status"), heard, "b", false));
  posteriorRun chains(sc, *process, {start}, chainSettings, run);
  chains.run(monitors);
  // The finish calls come from commit, not from run, so the log ends with them only once this has
  // been called.
  monitors.commit(chains, outputSet::nothingWritten());
  // Three blocks of 50 steps (the burn-in, two of sampling): chain 0's
  // samples to a then b, chain 1's, the block's end to a then b; then the
  // finishes in the same order.
  std::vector<std::string> expected;
  for (std::size_t block = 0; block < 3; ++block) {
    for (const char* chain : {"0", "1"})
      for (const char* name : {"a", "b"}) expected.push_back(std::string(name) + " chain " + chain);
    // The step count includes the burn-in: the blocks end at 50, 100 and 150.
    for (const char* name : {"a", "b"})
      expected.push_back(std::string(name) + " block " + std::to_string(50 * (block + 1)));
  }
  expected.insert(expected.end(), {"a finish", "b finish"});
  EXPECT_EQ(heard, expected);
  EXPECT_EQ(vantrelTest::readFile(dir.file("status")), "steps 150\n");
  const std::string written = vantrelTest::readFile(dir.file("states"));
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 20) << written;  // 10 samples of each chain
}

TEST_F(posteriorMonitorTest, AMonitorThatFailsLeavesEveryEarlierFile) {
  // The earlier files are written before the monitors are built, so the test also covers what
  // constructing a monitor does to a file already at its path.
  vantrelTest::writeFile(dir.file("states"), "earlier states\n");
  vantrelTest::writeFile(dir.file("status"), "earlier status\n");
  std::vector<std::string> heard;
  monitorSet monitors;
  monitors.attach(std::make_unique<stateMonitor>(dir.file("states"), heard, "a", true));
  // The failing monitor is attached second, so the first has finished without error by the time
  // this one stops the commit.
  monitors.attach(std::make_unique<stateMonitor>(dir.file("status"), heard, "b", false)).failing = true;
  posteriorRun chains(sc, *process, {start}, chainSettings, run);
  chains.run(monitors);
  // The text passed to commit is expected after the monitor's own message, joined by a semicolon,
  // with exit status 1.
  vantrelTest::expectStop([&] { monitors.commit(chains, outputSet::nothingWritten()); }, 1,
                          "\n" + dir.file("status") + ": cannot be written (a test); " + outputSet::nothingWritten() + "\n");
  // This is the telling check: the states monitor itself succeeded, yet its new file must not
  // replace the old one.
  EXPECT_EQ(vantrelTest::readFile(dir.file("states")), "earlier states\n");
  EXPECT_EQ(vantrelTest::readFile(dir.file("status")), "earlier status\n");
}

TEST_F(posteriorMonitorTest, OneMonitorEndsTheRunAtABlockBoundary) {
  std::vector<std::string> heard;
  monitorSet monitors;
  monitors.attach(std::make_unique<stateMonitor>(dir.file("states"), heard, "a", true));
  // One monitor asking for the end is enough, though the other keeps answering no.
  monitors.attach(std::make_unique<stateMonitor>(dir.file("status"), heard, "b", false)).endAfterFirstBlock = true;
  posteriorRun chains(sc, *process, {start}, chainSettings, run);
  chains.run(monitors);
  // The run stops after the burn-in block, at 50 of its 150 steps.
  EXPECT_EQ(chains.status().steps, 50);
  // The last entry belongs to the second monitor, so the block was announced to both before the
  // run ended.
  EXPECT_EQ(heard.back(), "b block 50");
}
