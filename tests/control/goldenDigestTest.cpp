// Seeded studies of the vantrel program against the digests recorded from an
// earlier build (tests/golden/vantrelDigests.txt): every file, the standard
// output, the standard error and the exit status must stay byte for byte as
// they were, with the fast likelihood engine and with the reference path.
// A mismatch names each differing file with its first lines in the run and
// keeps the run's folder (golden-mismatch-<test> in the test's working
// folder) for a closer look.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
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

// The file (second field) of each digest line, with the digest (third).
std::map<std::string, std::string> digestsByFile(const std::string& lines) {
  std::map<std::string, std::string> digests;
  std::istringstream in(lines);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t first = line.find('\t');
    const std::size_t second = line.find('\t', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    digests[line.substr(first + 1, second - first - 1)] = line.substr(second + 1);
  }
  return digests;
}

std::string firstLines(const std::string& path, int count) {
  std::istringstream in(vantrelTest::readFile(path));
  std::string line;
  std::string kept;
  for (int n = 0; n < count && std::getline(in, line); ++n) kept += "    " + line + "\n";
  return kept.empty() ? "    (empty)\n" : kept;
}

// What a mismatch shows: the recorded digests hold only hashes, so the
// recorded bytes cannot be shown; the differing digest lines are given, and
// for each file of the run whose digest differs its name and its first
// lines, from the run's folder (`folder`, holding the case's folder and its
// <case>.stdout and <case>.stderr).
std::string goldenMismatch(const std::string& expected, const std::string& actual, const std::string& caseName,
                           const std::filesystem::path& folder) {
  const std::map<std::string, std::string> recorded = digestsByFile(expected);
  const std::map<std::string, std::string> now = digestsByFile(actual);
  std::ostringstream out;
  out << "digest lines recorded (-) and of this run (+) that differ:\n";
  for (const auto& [file, digest] : recorded) {
    const auto found = now.find(file);
    if (found == now.end() || found->second != digest)
      out << "- " << caseName << '\t' << file << '\t' << digest << '\n';
    if (found != now.end() && found->second != digest)
      out << "+ " << caseName << '\t' << file << '\t' << found->second << '\n';
  }
  for (const auto& [file, digest] : now)
    if (recorded.find(file) == recorded.end()) out << "+ " << caseName << '\t' << file << '\t' << digest << '\n';
  for (const auto& [file, digest] : now) {
    const auto found = recorded.find(file);
    if (found != recorded.end() && found->second == digest) continue;
    const char* how = found == recorded.end() ? "is new in this run" : "differs";
    if (file == "(exit status)") {
      out << "the exit status differs: " << digest << " (recorded " << found->second << ")\n";
      continue;
    }
    const std::filesystem::path path = file == "(standard output)"  ? folder / (caseName + ".stdout")
                                       : file == "(standard error)" ? folder / (caseName + ".stderr")
                                                                    : folder / caseName / file;
    out << file << ' ' << how << "; its first lines in this run (" << path.string() << "):\n"
        << firstLines(path.string(), 12);
  }
  for (const auto& [file, digest] : recorded)
    if (now.find(file) == now.end()) out << file << " is missing from this run\n";
  return out.str();
}

// The run's folder kept after a mismatch, beside the test's working folder.
std::filesystem::path keptRunFolder(const std::filesystem::path& work, const std::string& testName) {
  const std::filesystem::path kept = std::filesystem::absolute("golden-mismatch-" + testName);
  std::error_code ignored;
  std::filesystem::remove_all(kept, ignored);
  std::filesystem::copy(work, kept, std::filesystem::copy_options::recursive, ignored);
  return kept;
}

TEST(goldenMismatchTest, NamesEachDifferingFileWithItsFirstLines) {
  const vantrelTest::ScratchDir dir;
  std::filesystem::create_directories(dir.path() / "c" / "Runs");
  vantrelTest::writeFile(dir.file("c/Runs/rates.txt"), "pos\trate\n1\t0.5\n");
  vantrelTest::writeFile(dir.file("c.stdout"), "");
  vantrelTest::writeFile(dir.file("c.stderr"), "warned\n");
  const std::string recorded =
      "c\tRuns/rates.txt\taaa\nc\tRuns/gone.txt\tbbb\nc\tsame.txt\tccc\nc\t(standard output)\tddd\n"
      "c\t(standard error)\teee\nc\t(exit status)\t0\n";
  const std::string run =
      "c\tRuns/rates.txt\tzzz\nc\tsame.txt\tccc\nc\t(standard output)\tddd\nc\t(standard error)\tyyy\n"
      "c\t(exit status)\t1\n";
  const std::string shown = goldenMismatch(recorded, run, "c", dir.path());
  EXPECT_EQ(shown,
            "digest lines recorded (-) and of this run (+) that differ:\n"
            "- c\t(exit status)\t0\n+ c\t(exit status)\t1\n"
            "- c\t(standard error)\teee\n+ c\t(standard error)\tyyy\n"
            "- c\tRuns/gone.txt\tbbb\n"
            "- c\tRuns/rates.txt\taaa\n+ c\tRuns/rates.txt\tzzz\n"
            "the exit status differs: 1 (recorded 0)\n"
            "(standard error) differs; its first lines in this run (" +
                dir.file("c.stderr") +
                "):\n    warned\n"
                "Runs/rates.txt differs; its first lines in this run (" +
                (dir.path() / "c" / "Runs/rates.txt").string() +
                "):\n    pos\trate\n    1\t0.5\n"
                "Runs/gone.txt is missing from this run\n");
}

class goldenDigestTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(goldenDigestTest, RunMatchesTheRecordedDigests) {
  const GoldenCase& c = GetParam();
  const vantrelTest::ScratchDir dir;
  const std::string script = std::string(VANTREL_GOLDEN_DIR) + "/vantrelRuns.sh";
  const std::string command = std::string(c.reference ? "VANTREL_ENGINE=reference " : "env -u VANTREL_ENGINE ") +
                              "bash '" + script + "' '" + VANTREL_EXECUTABLE + "' '" + dir.file("work") + "' " +
                              c.name + " > '" + dir.file("digests.txt") + "' 2> '" + dir.file("script.err") + "'";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << vantrelTest::readFile(dir.file("script.err"));
  const std::string expected =
      linesOfCase(vantrelTest::readFile(std::string(VANTREL_GOLDEN_DIR) + "/vantrelDigests.txt"), c.name);
  ASSERT_FALSE(expected.empty()) << "no recorded digests for " << c.name;
  const std::string actual = vantrelTest::readFile(dir.file("digests.txt"));
  const std::string testName = c.name + (c.reference ? "Reference" : "Engine");
  if (actual == expected) {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::absolute("golden-mismatch-" + testName), ignored);
    return;
  }
  const std::filesystem::path kept = keptRunFolder(dir.file("work"), testName);
  ADD_FAILURE() << "the run of " << testName << " differs from the recorded digests; its folder is kept in "
                << kept.string() << "\n"
                << goldenMismatch(expected, actual, c.name, kept);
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
