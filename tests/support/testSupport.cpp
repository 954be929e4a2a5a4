/*
 * Reads and writes test files, catches standard error by swapping file descriptor 2, and runs
 * programs through the shell, either to their end or in the background. The capture, the scratch
 * folder and the background program release what they hold in their destructors. For a background
 * program, _ended means that there is no child left to wait for; signals and waits are skipped
 * once it is set, because the system may give a reaped pid to another process. _rawStatus then
 * keeps the result for wait().
 */
#include "testSupport.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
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

standardErrorCapture::standardErrorCapture() {
  std::cerr.flush();
  std::clog.flush();
  std::fflush(stderr);
  std::FILE* file = std::tmpfile();
  if (file == nullptr) {
    ADD_FAILURE() << "standard error cannot be caught: no temporary file";
    return;
  }
  // The duplicate keeps the temporary file's content alive after fclose, which would otherwise be
  // the end of it.
  _file = ::dup(::fileno(file));
  std::fclose(file);
  _saved = ::dup(2);
  if (_file < 0 || _saved < 0 || ::dup2(_file, 2) < 0) {
    if (_saved >= 0) ::close(_saved);
    if (_file >= 0) ::close(_file);
    _saved = _file = -1;
    ADD_FAILURE() << "standard error cannot be caught: it cannot be redirected";
  }
}

standardErrorCapture::~standardErrorCapture() { finish(); }

std::string standardErrorCapture::finish() {
  // Negative when the redirection failed or finish() has already run, so the destructor's call
  // after an explicit one does nothing.
  if (_saved < 0) return std::string();
  std::cerr.flush();
  std::clog.flush();
  std::fflush(stderr);
  ::dup2(_saved, 2);
  ::close(_saved);
  _saved = -1;
  std::string written;
  // Descriptor 2 shared this descriptor's offset, so the writes left it at the end of the file;
  // reading needs the seek back to the start.
  char buffer[4096];
  ::lseek(_file, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(_file, buffer, sizeof buffer)) > 0;) written.append(buffer, static_cast<std::size_t>(n));
  ::close(_file);
  _file = -1;
  return written;
}

namespace {
std::atomic<int> scratchCounter{0};
}

ScratchDir::ScratchDir(bool enter) : _entered(enter) {
  // The pid separates test processes, the counter the folders within one, as in
  // vantrel-test-4711-0. A folder left by an earlier process with the same pid is removed below.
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
  // The overloads with an error code report failures without throwing, as an exception leaving a
  // destructor would end the process. The working directory moves back before its folder is
  // removed.
  std::error_code ignored;
  if (_entered) std::filesystem::current_path(_previous, ignored);
  std::filesystem::remove_all(_path, ignored);
}

std::string shellQuoted(const std::string& word) {
  std::string quoted = "'";
  // A quote cannot be escaped inside single quotes, so the string is closed, the quote escaped and
  // the string reopened: it's becomes 'it'\''s'.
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

programRun runProgramIn(const std::filesystem::path& folder, const std::string& program, const std::string& arguments,
                        const std::string& standardOutput) {
  const std::string err = (folder / "stderr.txt").string();
  const std::string command = "cd " + shellQuoted(folder.string()) + " && " + shellQuoted(program) + " " + arguments +
                              " < /dev/null > " + shellQuoted(standardOutput) + " 2> " + shellQuoted(err);
  const int raw = std::system(command.c_str());
  return programRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(), readFile(err)};
}

backgroundProgram::backgroundProgram(const std::filesystem::path& folder, const std::string& program,
                                     const std::string& arguments, bool pipedOutput, bool closedOutput)
    : _folder(folder) {
  // The shell replaces itself with the program, so the pid is the program's.
  const std::string command = "cd " + shellQuoted(folder.string()) + " && exec " + shellQuoted(program) + " " +
                              arguments + " < /dev/null" + (pipedOutput ? "" : " > bg-stdout.txt") +
                              " 2> bg-stderr.txt";
  int ends[2] = {-1, -1};
  // Without O_CLOEXEC the program would inherit the reading end too and get no EPIPE after
  // closeOutput(). dup2 clears the flag on the copy at descriptor 1.
  if (pipedOutput && ::pipe2(ends, O_CLOEXEC) != 0) {
    _ended = true;
    return;
  }
  // The smallest pipe (a page), so that a program fills it soon.
  if (pipedOutput) ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
  if (pipedOutput && closedOutput) {
    ::close(ends[0]);
    ends[0] = -1;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    if (pipedOutput) ::dup2(ends[1], STDOUT_FILENO);
    // The signals' default actions, whatever the test process set.
    ::signal(SIGPIPE, SIG_DFL);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The parent's copy of the writing end must go, or readLine() would not see the end of the
  // output when the program ends.
  if (pipedOutput) {
    ::close(ends[1]);
    _output = ends[0];
  }
  _pid = child;
  _ended = child < 0;
}

backgroundProgram::~backgroundProgram() {
  if (_output >= 0) ::close(_output);
  if (_ended) return;
  ::kill(static_cast<pid_t>(_pid), SIGKILL);
  ::waitpid(static_cast<pid_t>(_pid), &_rawStatus, 0);
}

void backgroundProgram::send(int signal) {
  if (!_ended) ::kill(static_cast<pid_t>(_pid), signal);
}

programRun backgroundProgram::wait() {
  if (!_ended) {
    ::waitpid(static_cast<pid_t>(_pid), &_rawStatus, 0);
    _ended = true;
  }
  return programRun{WIFEXITED(_rawStatus) ? WEXITSTATUS(_rawStatus) : -1,
                    _output >= 0 ? std::string() : readFile((_folder / "bg-stdout.txt").string()),
                    readFile((_folder / "bg-stderr.txt").string()),
                    WIFSIGNALED(_rawStatus) ? WTERMSIG(_rawStatus) : 0};
}

std::string backgroundProgram::readLine() {
  // Read one byte at a time, so that what follows the line stays in the pipe for the next call and
  // for waitForBlockedOutput().
  std::string line;
  char c = 0;
  while (_output >= 0 && ::read(_output, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

void backgroundProgram::closeOutput() {
  if (_output >= 0) ::close(_output);
  _output = -1;
}

bool backgroundProgram::waitForBlockedOutput() {
  if (_output < 0) return false;
  // Blocked: a thread of the program waits in write(1, ...) (its system call
  // as /proc shows it), with the pipe near its capacity.
  const int capacity = ::fcntl(_output, F_GETPIPE_SZ);
  const auto writing = [this] {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(
             std::filesystem::path("/proc") / std::to_string(_pid) / "task", error)) {
      if (readFile((task.path() / "syscall").string()).rfind("1 0x1 ", 0) == 0) return true;
    }
    return false;
  };
  int still = 0;
  for (int tick = 0; tick < 60000; ++tick) {
    int waiting = 0;
    if (::ioctl(_output, FIONREAD, &waiting) != 0) return false;
    // Half the capacity is enough because a small write waits for room for all its bytes instead
    // of filling the rest. Twenty hits in a row, about 0.2 seconds, tell a held write from a
    // passing one; a single miss starts the count again.
    still = waiting >= capacity / 2 && writing() ? still + 1 : 0;
    if (still >= 20) return true;
    if (!_ended && ::waitpid(static_cast<pid_t>(_pid), &_rawStatus, WNOHANG) == static_cast<pid_t>(_pid)) _ended = true;
    if (_ended) return false;
    ::usleep(10000);
  }
  return false;
}

bool backgroundProgram::waitForFile(const std::string& relative, const std::string& text) {
  const auto found = [&] {
    return std::filesystem::exists(_folder / relative) &&
           (text.empty() || readFile((_folder / relative).string()).find(text) != std::string::npos);
  };
  for (int tick = 0; tick < 60000; ++tick) {
    if (found()) return true;
    if (!_ended && ::waitpid(static_cast<pid_t>(_pid), &_rawStatus, WNOHANG) == static_cast<pid_t>(_pid)) _ended = true;
    // The program may have written the file between the last look and its end, so one more look
    // decides.
    if (_ended) return found();
    ::usleep(10000);
  }
  return false;
}

programRun backgroundProgram::stop(int signal) {
  send(signal);
  return wait();
}

CommandLine::CommandLine(std::initializer_list<std::string> words) : CommandLine(std::vector<std::string>(words)) {}

CommandLine::CommandLine(std::vector<std::string> words) : _words(std::move(words)) {
  // The pointers reach into the strings of _words, so they are taken after the move and hold only
  // while those strings stay in place.
  for (std::string& word : _words) _pointers.push_back(word.data());
  _argc = static_cast<int>(_words.size());
  // argv ends with a null pointer that argc does not count: two words give argc 2 and three
  // pointers.
  _pointers.push_back(nullptr);
}

}  // namespace vantrelTest
