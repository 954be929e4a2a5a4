// The installed command as a user runs it: exit statuses, streams and files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testSupport.h"

namespace {

struct Result {
  int status;
  std::string out;
  std::string err;
};

Result runVantrel(const vantrelTest::ScratchDir& dir, const std::string& arguments) {
  const std::string command = "cd '" + dir.path().string() + "' && '" + VANTREL_EXECUTABLE + "' " + arguments +
                              " < /dev/null > stdout.txt 2> stderr.txt";
  const int raw = std::system(command.c_str());
  Result result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, vantrelTest::readFile(dir.file("stdout.txt")),
                vantrelTest::readFile(dir.file("stderr.txt"))};
  return result;
}

}  // namespace

TEST(vantrelCommandTest, NoOptionsCreatesTheEmptyReport) {
  vantrelTest::ScratchDir dir;
  const Result r = runVantrel(dir, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Directory VantrelRes// was successfully created\n");
  const auto report = dir.path() / "VantrelRes" / "quenby.txt";
  ASSERT_TRUE(std::filesystem::is_regular_file(report));
  EXPECT_EQ(std::filesystem::file_size(report), 0u);
}

TEST(vantrelCommandTest, HelpEndsWithZeroAtEndOfInput) {
  vantrelTest::ScratchDir dir;
  const Result r = runVantrel(dir, "-h");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, " please press 0 to exit ");
  const std::string golden = vantrelTest::readFile(std::string(VANTREL_GOLDEN_DIR) + "/help.txt");
  // The usage line names the program as it was invoked.
  const std::string expectedFirst = std::string("USAGE:\t") + VANTREL_EXECUTABLE + " [-options] \n";
  EXPECT_EQ(r.out, expectedFirst + golden.substr(golden.find('\n') + 1));
}

TEST(vantrelCommandTest, UnknownOptionEndsWithOne) {
  vantrelTest::ScratchDir dir;
  const Result r = runVantrel(dir, "-x");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("invalid option -- 'x'"), std::string::npos);
  EXPECT_NE(r.out.find("|-h or -? or -H     help                       |"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "VantrelRes"));
}

TEST(vantrelCommandTest, ZeroThinningIsRefused) {
  vantrelTest::ScratchDir dir;
  const Result r = runVantrel(dir, "-E 0");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "\nThe thinning (option -E) must be at least 1, but it is 0\n");
}
