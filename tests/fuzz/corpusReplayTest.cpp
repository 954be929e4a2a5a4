#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "readerTargets.h"
#include "testSupport.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> corpusFiles(const std::string& target) {
  std::vector<fs::path> files;
  const fs::path folder = fs::path(VANTREL_FUZZ_CORPUS_DIR) / target;
  if (!fs::is_directory(folder)) return files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> targetNames() {
  std::vector<std::string> names;
  for (const readerTargets::target& t : readerTargets::all()) names.emplace_back(t.name);
  return names;
}

class corpusReplay : public ::testing::TestWithParam<std::string> {};

// Every seed of the target goes through its reader as the fuzz driver feeds
// it; a crash, a sanitizer report or a broken invariant fails the test
// executable. Runs in a scratch folder: the options target makes its output
// directory in the working directory.
TEST_P(corpusReplay, EverySeedRunsThroughItsReader) {
  const vantrelTest::ScratchDir scratch(true);
  const readerTargets::entry run = readerTargets::find(GetParam());
  ASSERT_NE(run, nullptr);
  const std::vector<fs::path> files = corpusFiles(GetParam());
  ASSERT_FALSE(files.empty()) << "no seeds for " << GetParam();
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::string content = vantrelTest::readFile(file.string());
    run(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
  }
}

INSTANTIATE_TEST_SUITE_P(fuzzTargets, corpusReplay, ::testing::ValuesIn(targetNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(corpusReplay, EveryTargetHasACorpusFolderAndEveryFolderATarget) {
  for (const readerTargets::target& t : readerTargets::all()) {
    EXPECT_TRUE(fs::is_directory(fs::path(VANTREL_FUZZ_CORPUS_DIR) / t.name)) << t.name;
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(VANTREL_FUZZ_CORPUS_DIR)) {
    EXPECT_NE(readerTargets::find(entry.path().filename().string()), nullptr) << entry.path().filename();
  }
}

}  // namespace
