#include "testSupport.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <utility>

namespace vantrelTest {

std::string dataPath(const std::string& relative) { return std::string(VANTREL_TEST_DATA_DIR) + "/" + relative; }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

namespace {
std::atomic<int> scratchCounter{0};
}

ScratchDir::ScratchDir(bool enter) : _entered(enter) {
  const std::string name = "vantrel-test-" + std::to_string(::getpid()) + "-" + std::to_string(scratchCounter++);
  _path = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(_path);
  std::filesystem::create_directories(_path);
  if (_entered) {
    _previous = std::filesystem::current_path();
    std::filesystem::current_path(_path);
  }
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  if (_entered) std::filesystem::current_path(_previous, ignored);
  std::filesystem::remove_all(_path, ignored);
}

CommandLine::CommandLine(std::initializer_list<std::string> words) : CommandLine(std::vector<std::string>(words)) {}

CommandLine::CommandLine(std::vector<std::string> words) : _words(std::move(words)) {
  for (std::string& word : _words) _pointers.push_back(word.data());
  _argc = static_cast<int>(_words.size());
  _pointers.push_back(nullptr);
}

}  // namespace vantrelTest
