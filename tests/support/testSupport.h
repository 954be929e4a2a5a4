#ifndef VANTREL_TESTS_SUPPORT_TESTSUPPORT_H
#define VANTREL_TESTS_SUPPORT_TESTSUPPORT_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <source_location>
#include <sstream>
#include <string>
#include <vector>

#include "common/errorMsg.h"

namespace vantrelTest {

// Runs body as a program's main runs its work: a stop of the program is
// written out exactly as the executable writes it, and the process ends with
// its status. For death tests of stops that end the process in ways no
// exception carries; expectStop checks the others in the process.
template <typename Body>
void asProgram(Body body) {
  try {
    body();
  } catch (const fatalError& stop) {
    std::exit(errorMsg::report(stop));
  }
}

// Standard error (file descriptor 2, so C and C++ streams alike) sent to an
// anonymous temporary file from construction until finish(), which gives
// what was written meanwhile; the destructor restores it when finish() was
// not reached.
class standardErrorCapture {
public:
  standardErrorCapture();
  ~standardErrorCapture();
  standardErrorCapture(const standardErrorCapture&) = delete;
  standardErrorCapture& operator=(const standardErrorCapture&) = delete;
  std::string finish();

private:
  int _saved = -1;
  int _file = -1;
};

// How a body run as a program's work stopped: the exit status, everything on
// standard error (what the body wrote before the stop, then the stop's
// text), and the stop's text for standard output. That is what the program
// writes and ends with when its main catches the stop, as asProgram shows.
struct programStop {
  int status;
  std::string err;
  std::string out;
};

// Runs body in this process and gives its stop. A body that returns, or that
// throws anything but a stop, is a failure of the test recorded at the
// caller's line, and the result is empty. Unlike a death test, the body's
// other effects (on objects, files, the generator) stay in the process.
namespace detail {
template <typename Body>
std::optional<programStop> stopWithContext(Body&& body, const std::string& context, std::source_location where) {
  standardErrorCapture capture;
  try {
    body();
  } catch (const fatalError& stop) {
    const std::string before = capture.finish();
    return programStop{stop.exitCode(), before + stop.text(), stop.outputText()};
  } catch (const std::exception& other) {
    const std::string before = capture.finish();
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "the body threw an exception that is not a stop of the program: " << other.what()
        << "\nstandard error before it:\n"
        << before << context;
    return std::nullopt;
  } catch (...) {
    const std::string before = capture.finish();
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "the body threw something that is not a stop of the program\nstandard error before it:\n"
        << before << context;
    return std::nullopt;
  }
  const std::string written = capture.finish();
  ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
      << "the body returned instead of stopping the program\nstandard error:\n"
      << written << context;
  return std::nullopt;
}
}  // namespace detail

template <typename Body>
std::optional<programStop> stopOf(Body&& body, std::source_location where = std::source_location::current()) {
  return detail::stopWithContext(std::forward<Body>(body), std::string(), where);
}

// Expects body to stop the program with status and with a standard error
// that standardError accepts (a string: exactly that text). It checks what
// EXPECT_EXIT(asProgram(body), ExitedWithCode(status), standardError) checks,
// without a process of its own.
// A context, when given, follows the text of each failure (as a message
// streamed into an assertion does).
template <typename Body>
void expectStop(Body&& body, int status, const ::testing::Matcher<const std::string&>& standardError,
                const std::string& context = std::string(),
                std::source_location where = std::source_location::current()) {
  const std::optional<programStop> stop = detail::stopWithContext(std::forward<Body>(body), context, where);
  if (!stop) return;
  if (stop->status != status)
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "the body stopped the program with status " << stop->status << " instead of " << status
        << "\nstandard error:\n"
        << stop->err << context;
  ::testing::StringMatchResultListener explanation;
  if (!standardError.MatchAndExplain(stop->err, &explanation)) {
    std::ostringstream wanted;
    standardError.DescribeTo(&wanted);
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "standard error of the stop\n  Actual: " << ::testing::PrintToString(stop->err)
        << "\nExpected: " << wanted.str() << (explanation.str().empty() ? "" : "\n  ") << explanation.str() << "\n"
        << context;
  }
}

// The folder of the committed test inputs (tests/data).
std::string dataPath(const std::string& relative);

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

// A fresh, empty folder for one test, removed when the object goes away. The
// process's working directory can be moved into it for the object's lifetime.
class ScratchDir {
public:
  explicit ScratchDir(bool enter = false);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return _path; }
  std::string file(const std::string& name) const { return (_path / name).string(); }

private:
  std::filesystem::path _path;
  std::filesystem::path _previous;
  bool _entered;
};

// A run of a program: its exit status (-1 when it did not end normally) and
// what it wrote on its two streams.
struct programRun {
  int status;
  std::string out;
  std::string err;
  // The signal that ended it (0 when it ended normally; backgroundProgram).
  int signal = 0;
};

// The word quoted for the shell, whatever it holds.
std::string shellQuoted(const std::string& word);

// Runs `program arguments` (arguments as shell text) in dir with standard
// input empty. The streams are caught in dir's stdout.txt and stderr.txt,
// which are removed again unless keepStreamFiles.
programRun runProgram(const ScratchDir& dir, const std::string& program, const std::string& arguments,
                      bool keepStreamFiles = true);

// Runs `program arguments` (arguments as shell text) in folder with standard
// input empty, standard output to `standardOutput` (a path relative to
// folder, or a device such as /dev/full) and standard error caught in
// folder's stderr.txt; `out` of the result is empty.
programRun runProgramIn(const std::filesystem::path& folder, const std::string& program, const std::string& arguments,
                        const std::string& standardOutput = "stdout.txt");

// A program started in the background in folder, with standard input empty
// and its two streams caught in folder's bg-stdout.txt and bg-stderr.txt,
// for tests of what happens while it runs. A program still running when the
// object goes away is killed (SIGKILL) and waited for.
//
// With pipedOutput, standard output goes to a pipe whose reading end the
// object holds (readLine, closeOutput, waitForBlockedOutput) instead of the
// file; with closedOutput, a pipe whose reading end is closed before the
// program starts, so that its first write fails (EPIPE).
class backgroundProgram {
public:
  backgroundProgram(const std::filesystem::path& folder, const std::string& program, const std::string& arguments,
                    bool pipedOutput = false, bool closedOutput = false);
  ~backgroundProgram();
  backgroundProgram(const backgroundProgram&) = delete;
  backgroundProgram& operator=(const backgroundProgram&) = delete;

  long pid() const { return _pid; }
  // Waits until folder/relative exists (and holds `text`, when given);
  // false when the program ends first (or after ten minutes, a guard
  // against a hang, not a measure).
  bool waitForFile(const std::string& relative, const std::string& text = "");
  // Sends the signal and waits for the end; the run's status (-1 when the
  // signal killed it) and its two streams.
  programRun stop(int signal);
  // Sends the signal without waiting; then wait() for the end.
  void send(int signal);
  programRun wait();

  // The piped output: one line read (without its line end; empty at the
  // end), the reading end closed (later writes of the program fail with
  // EPIPE), and a wait until the program is held in a write to the full pipe
  // (up to ten minutes; false when it ends first).
  std::string readLine();
  void closeOutput();
  bool waitForBlockedOutput();

private:
  std::filesystem::path _folder;
  long _pid = -1;
  bool _ended = false;
  int _rawStatus = 0;
  int _output = -1;
};

// argv-style storage for code that parses a command line.
class CommandLine {
public:
  CommandLine(std::initializer_list<std::string> words);
  explicit CommandLine(std::vector<std::string> words);
  int& argc() { return _argc; }
  char** argv() { return _pointers.data(); }

private:
  std::vector<std::string> _words;
  std::vector<char*> _pointers;
  int _argc;
};

}  // namespace vantrelTest

#endif
