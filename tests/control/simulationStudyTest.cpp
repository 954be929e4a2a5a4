// The whole study through the real executable, on the bundled example with a
// short chain: every output file's layout, and two runs that agree byte for
// byte apart from their time-stamp lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testSupport.h"

using ::testing::StartsWith;

namespace {

namespace fs = std::filesystem;

const std::string STUDY = "Runs/Nov17_1.0Alpha_6Tree/";

// std::getline drops the newline, so a final newline adds no extra element while a blank line
// inside the text stays as an empty string: "a\n\nb\n" gives three elements. The exact line counts
// and indexes in the tests rest on this.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) result.push_back(line);
  return result;
}

// The lines of a file without its time stamps.
std::string withoutTimeStamps(const std::string& path) {
  std::string kept;
  for (const std::string& line : lines(vantrelTest::readFile(path))) {
    // rfind with start position 0 can match only at the beginning of the line, so a stamp phrase
    // further along a line does not remove it.
    if (line.rfind("# the date is ", 0) == 0 || line.rfind("# created on ", 0) == 0) continue;
    kept += line + "\n";
  }
  return kept;
}

// Lays out a study folder and runs the study in it.
int runStudy(const vantrelTest::ScratchDir& dir, const std::string& environment = "") {
  // The program does not make Runs itself, so it has to exist before the start. copy_file fails
  // when its target exists, so each scratch folder serves one call only.
  fs::create_directories(dir.path() / "Runs");
  fs::create_directories(dir.path() / "Rates");
  fs::copy_file(std::string(VANTREL_EXAMPLES_DIR) + "/Rates/500_SH2_34_forSimulationBayes.txt",
                dir.path() / "Rates" / "500_SH2_34_forSimulationBayes.txt");
  fs::copy_file(std::string(VANTREL_EXAMPLES_DIR) + "/modelTree.txt", dir.path() / "modelTree.txt");
  // The cd comes first, so the relative paths and both redirections land in the scratch folder.
  // The environment text stands directly before the executable and so applies to that process
  // alone; when empty it leaves only spaces.
  const std::string command = "cd '" + dir.path().string() + "' && " + environment + " '" + VANTREL_EXECUTABLE +
                              "' -t modelTree.txt -s " + STUDY +
                              "msa/simulateMSA.txt -b 60 -i 60 -c 30 -k 4 < /dev/null > stdout.txt 2> stderr.txt";
  const int raw = std::system(command.c_str());
  // std::system returns a wait status, not the exit code: on Linux an exit with 1 arrives as 256,
  // which WEXITSTATUS turns back into 1. A shell that did not exit normally gives -1, which no
  // test takes for success.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Built from STUDY during static initialisation, which follows the order of definition within a
// file, so STUDY must stay above it.
const std::vector<std::string> RESULT_FILES = {
    STUDY + "msa/simulateMSA.txt", STUDY + "simRates/_simKorlin.txt", STUDY + "mlTree.txt",
    STUDY + "NJTreeRates.txt",     STUDY + "modelTreeRates.txt",      STUDY + "comparison.txt",
    "VantrelRes/quenby.txt",       "VantrelRes/chain0_res.txt",       "VantrelRes/chain0_Log.txt"};

}  // namespace

TEST(simulationStudyTest, WholeStudyWritesEveryFileAndRepeatsExactly) {
  const vantrelTest::ScratchDir first;
  const vantrelTest::ScratchDir second;
  ASSERT_EQ(runStudy(first), 0) << vantrelTest::readFile(first.file("stderr.txt"));
  ASSERT_EQ(runStudy(second), 0);

  for (const std::string& file : RESULT_FILES) {
    ASSERT_TRUE(fs::is_regular_file(first.path() / file)) << file;
    EXPECT_EQ(withoutTimeStamps(first.file(file)), withoutTimeStamps(second.file(file))) << file;
  }

  const std::vector<std::string> comparison = lines(vantrelTest::readFile(first.file(STUDY + "comparison.txt")));
  ASSERT_EQ(comparison.size(), 4u);
  EXPECT_EQ(comparison[0], "inference\tOTU_num\talpha\tcorrelation");
  // Prefixes only: the model row pins alpha to 1, while the other two rows leave their alpha open.
  const char* rows[] = {"model\t6\t1\t", "mcmc\t6\t", "NJ\t6\t"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_THAT(comparison[i + 1], StartsWith(rows[i]));
    // The correlation is the text after the last tab, so the number of columns before it does not
    // matter.
    const double correlation = std::stod(comparison[i + 1].substr(comparison[i + 1].rfind('\t') + 1));
    EXPECT_TRUE(std::isfinite(correlation)) << comparison[i + 1];
    EXPECT_GT(correlation, 0.0) << comparison[i + 1];
  }

  const std::vector<std::string> simulated = lines(vantrelTest::readFile(first.file(STUDY + "simRates/_simKorlin.txt")));
  // Two lines for the stamp and the blank, one title, 150 positions and two closing lines make
  // 155. The rates fill indexes 3 to 152, so the average stands at 153.
  ASSERT_EQ(simulated.size(), 2u + 1u + 150u + 2u);
  EXPECT_THAT(simulated[0], StartsWith("# the date is "));
  EXPECT_EQ(simulated[1], "");
  EXPECT_EQ(simulated[2], "# rates were created with SimulateRates");
  EXPECT_THAT(simulated[3], StartsWith("1\t"));
  EXPECT_EQ(simulated[153], "# Average = 1");

  for (const char* file : {"NJTreeRates.txt", "modelTreeRates.txt"}) {
    const std::vector<std::string> table = lines(vantrelTest::readFile(first.file(STUDY + file)));
    // Seven heading lines put the first position at index 7. The size is only a lower bound here,
    // so the average is looked up from the end, as the last line but one.
    ASSERT_GE(table.size(), 7u + 150u + 2u) << file;
    EXPECT_EQ(table[2], "# rates were created with PosteriorKorlin") << file;
    EXPECT_EQ(table[3], "# prior distribution is GAMMA") << file;
    EXPECT_EQ(table[6], "#POS\tSEQ\tSCORE\tMAX\tQQ-INTERVAL\tstd") << file;
    EXPECT_THAT(table[7], StartsWith("1\t")) << file;
    EXPECT_EQ(table[table.size() - 2], "# Average = 1") << file;
  }
  EXPECT_EQ(lines(vantrelTest::readFile(first.file(STUDY + "modelTreeRates.txt")))[4], "# alpha is: 1");

  const std::vector<std::string> report = lines(vantrelTest::readFile(first.file("VantrelRes/quenby.txt")));
  // Four heading lines and 150 positions put the average at index 154 of 156 lines.
  ASSERT_EQ(report.size(), 4u + 150u + 2u);
  EXPECT_EQ(report[3], "#POS SEQ   SCORE");
  EXPECT_EQ(report[154], "Average = 1");

  const std::string tree = vantrelTest::readFile(first.file(STUDY + "mlTree.txt"));
  EXPECT_EQ(tree.back(), '\n');
  EXPECT_NE(tree.find(';'), std::string::npos);
  for (const char* leaf : {"Human", "Mouse", "Chicken", "Xenopus", "Zebrafish", "Drosophila"})
    EXPECT_NE(tree.find(leaf), std::string::npos) << leaf;
  EXPECT_NE(vantrelTest::readFile(first.file("stdout.txt")).find("comparison.txt"), std::string::npos);
}

TEST(simulationStudyTest, FastEngineAndReferencePathWriteIdenticalFiles) {
  const vantrelTest::ScratchDir engine;
  const vantrelTest::ScratchDir reference;
  ASSERT_EQ(runStudy(engine), 0);
  ASSERT_EQ(runStudy(reference, "VANTREL_ENGINE=reference"), 0);
  for (const std::string& file : RESULT_FILES)
    EXPECT_EQ(withoutTimeStamps(engine.file(file)), withoutTimeStamps(reference.file(file))) << file;
  // These two are compared whole, with no stamp lines removed, so neither may carry the time or
  // the path of its scratch folder.
  EXPECT_EQ(vantrelTest::readFile(engine.file("chainTree.txt")), vantrelTest::readFile(reference.file("chainTree.txt")));
  EXPECT_EQ(vantrelTest::readFile(engine.file("stdout.txt")), vantrelTest::readFile(reference.file("stdout.txt")));
}
