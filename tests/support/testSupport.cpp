#include "testSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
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

std::string shellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

programRun runProgram(const ScratchDir& dir, const std::string& program, const std::string& arguments,
                      bool keepStreamFiles) {
  const std::string out = dir.file("stdout.txt");
  const std::string err = dir.file("stderr.txt");
  const std::string command = "cd " + shellQuoted(dir.path().string()) + " && " + shellQuoted(program) + " " +
                              arguments + " < /dev/null > " + shellQuoted(out) + " 2> " + shellQuoted(err);
  const int raw = std::system(command.c_str());
  programRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(out), readFile(err)};
  if (!keepStreamFiles) {
    std::filesystem::remove(out);
    std::filesystem::remove(err);
  }
  return run;
}

CommandLine::CommandLine(std::initializer_list<std::string> words) : CommandLine(std::vector<std::string>(words)) {}

CommandLine::CommandLine(std::vector<std::string> words) : _words(std::move(words)) {
  for (std::string& word : _words) _pointers.push_back(word.data());
  _argc = static_cast<int>(_words.size());
  _pointers.push_back(nullptr);
}

}  // namespace vantrelTest
