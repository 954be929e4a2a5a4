// The installed command as a user runs it: exit statuses, streams and files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testSupport.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

using Result = vantrelTest::programRun;

Result runVantrel(const vantrelTest::ScratchDir& dir, const std::string& arguments) {
  return vantrelTest::runProgram(dir, VANTREL_EXECUTABLE, arguments);
}

}  // namespace

TEST(vantrelCommandTest, NoOptionsCreatesTheEmptyReportThenNeedsTheRunsFolder) {
  vantrelTest::ScratchDir dir;
  const Result r = runVantrel(dir, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, StartsWith("# the date is "));
  EXPECT_THAT(r.err, HasSubstr("problem creating directory Runs/Nov17_1.0Alpha_6Tree\n"));
  EXPECT_THAT(r.err, HasSubstr("Directory VantrelRes// was successfully created\n"));
  // The run goes on after the failed directory message and makes the output folder; EndsWith pins
  // the missing Runs folder as the final reason for stopping.
  EXPECT_THAT(r.err, EndsWith("\nThe study folder Runs//Nov17_1.0Alpha_6Tree could not be made: the folder Runs "
                              "must exist in the working directory\n"));
  const auto report = dir.path() / "VantrelRes" / "quenby.txt";
  // Fatal on purpose: file_size throws for a missing file, which would hide the plain failure.
  ASSERT_TRUE(std::filesystem::is_regular_file(report));
  EXPECT_EQ(std::filesystem::file_size(report), 0u);
}

TEST(vantrelCommandTest, WithoutTreeTheStudyStopsBeforeAnySimulation) {
  vantrelTest::ScratchDir dir;
  // With Runs in place the study folders can be made, so the run gets past the stop of the test
  // above and fails on the tree instead.
  std::filesystem::create_directory(dir.path() / "Runs");
  const Result r = runVantrel(dir, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, EndsWith("\nError - unable to locate tree file.\n"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "Runs" / "Nov17_1.0Alpha_6Tree" / "msa"));
  // No result, no temporary file and no lock is left under the study folder.
  const std::filesystem::path study = dir.path() / "Runs" / "Nov17_1.0Alpha_6Tree";
  for (const char* name : {"comparison.txt", "comparison.txt.partial", "mlTree.txt.partial", ".vantrel.lock"})
    EXPECT_FALSE(std::filesystem::exists(study / name)) << name;
  // The msa folder exists but holds no alignment, which shows that the tree is looked for after
  // the folders are made and before the simulated alignment is written.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Runs" / "Nov17_1.0Alpha_6Tree" / "msa" / "simulateMSA.txt"));
}

TEST(vantrelCommandTest, HelpEndsWithZeroAtEndOfInput) {
  vantrelTest::ScratchDir dir;
  const Result r = runVantrel(dir, "-h");
  EXPECT_EQ(r.status, 0);
  // Without Runs the directory message is expected even for help, and the prompt ends the stream
  // with no newline after it.
  EXPECT_THAT(r.err, EndsWith("problem creating directory Runs//Nov17_1.0Alpha_6Tree/BayesRates\n please press 0 to exit "));
  const std::string golden = vantrelTest::readFile(std::string(VANTREL_GOLDEN_DIR) + "/help.txt");
  // The usage line names the program as it was invoked.
  const std::string expectedFirst = std::string("USAGE:\t") + VANTREL_EXECUTABLE + " [-options] \n";
  // Only the first line depends on where the executable lies, so the golden text is compared from
  // just after its first newline and the usage line is built here.
  EXPECT_EQ(r.out, expectedFirst + golden.substr(golden.find('\n') + 1));
}

TEST(vantrelCommandTest, UnknownOptionEndsWithOne) {
  vantrelTest::ScratchDir dir;
  const Result r = runVantrel(dir, "-x");
  EXPECT_EQ(r.status, 1);
  // The complaint goes to standard error and the option table to standard output, so each stream
  // is searched for its own part.
  EXPECT_NE(r.err.find("invalid option -- 'x'"), std::string::npos);
  EXPECT_NE(r.out.find("|-h or -? or -H     help                       |"), std::string::npos);
  // Unlike a run with no options, a refused option stops the program before the output folder is
  // made.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "VantrelRes"));
}

TEST(vantrelCommandTest, ZeroThinningIsRefused) {
  vantrelTest::ScratchDir dir;
  // Zero is the value just below the smallest one the message allows.
  const Result r = runVantrel(dir, "-E 0");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, EndsWith("\nThe thinning (option -E) must be at least 1, but it is 0\n"));
}
