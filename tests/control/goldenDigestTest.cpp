// Seeded studies of the vantrel program against the digests recorded from an
// earlier build (tests/golden/vantrelDigests.txt): every file, the standard
// output, the standard error and the exit status must stay byte for byte as
// they were, with the fast likelihood engine and with the reference path.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "testSupport.h"

namespace {

// The name selects both the run in the script and the recorded lines. A case run with the
// reference path is held to the same records as the one with the fast engine.
struct GoldenCase {
  std::string name;
  bool reference;  // run with VANTREL_ENGINE=reference
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GoldenCase.
void PrintTo(const GoldenCase& c, std::ostream* out) { *out << c.name << (c.reference ? " (reference)" : ""); }

std::string linesOfCase(const std::string& text, const std::string& name) {
  std::istringstream in(text);
  std::string line;
  std::string kept;
  while (std::getline(in, line)) {
    // rfind with start 0 tests for a prefix. The tab belongs to it, so a name that merely begins
    // another name does not pick up that one's lines.
    if (line.rfind(name + "\t", 0) == 0) kept += line + "\n";
  }
  return kept;
}

class goldenDigestTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(goldenDigestTest, RunMatchesTheRecordedDigests) {
  const GoldenCase& c = GetParam();
  const vantrelTest::ScratchDir dir;
  const std::string script = std::string(VANTREL_GOLDEN_DIR) + "/vantrelRuns.sh";
  // env -u removes a VANTREL_ENGINE inherited from the caller, which could otherwise switch the
  // engine unnoticed.
  const std::string command = std::string(c.reference ? "VANTREL_ENGINE=reference " : "env -u VANTREL_ENGINE ") +
                              "bash '" + script + "' '" + VANTREL_EXECUTABLE + "' '" + dir.file("work") + "' " +
                              c.name + " > '" + dir.file("digests.txt") + "' 2> '" + dir.file("script.err") + "'";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << vantrelTest::readFile(dir.file("script.err"));
  const std::string expected =
      linesOfCase(vantrelTest::readFile(std::string(VANTREL_GOLDEN_DIR) + "/vantrelDigests.txt"), c.name);
  // Without this check, a name with no records would match a script that printed nothing.
  ASSERT_FALSE(expected.empty()) << "no recorded digests for " << c.name;
  // Compared as one text, so a missing, extra or reordered line fails as well as a changed digest.
  EXPECT_EQ(vantrelTest::readFile(dir.file("digests.txt")), expected)
      << "standard error of the run:\n"
      << vantrelTest::readFile(dir.file("work/" + c.name + ".stderr")).substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(vantrel, goldenDigestTest,
                         ::testing::Values(GoldenCase{"default", false}, GoldenCase{"threeChains", false},
                                           GoldenCase{"wagPhylip", false}, GoldenCase{"nucMolphy", false},
                                           GoldenCase{"shortChains", false}, GoldenCase{"shortChains", true},
                                           GoldenCase{"nucMolphy", true}),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                           // Test names must be unique, and shortChains and nucMolphy run twice:
                           // shortChainsEngine and shortChainsReference.
                           return info.param.name + (info.param.reference ? "Reference" : "Engine");
                         });

}  // namespace
