#ifndef VANTREL_COMMON_INTERRUPTION_H
#define VANTREL_COMMON_INTERRUPTION_H

#include <atomic>
#include <memory>
#include <string>

// SIGINT and SIGTERM as a request to stop. The handlers that install() sets
// only store the signal in an atomic flag; the program checks the flag at
// its step boundaries (the chains through flag(), taskRunner's tasks through
// the stop flag it hands them) and then ends through stop(): a fatalError
// whose one line says what was complete and what was not, with status 130
// (SIGINT) or 143 (SIGTERM). Unwinding removes the temporary files and the
// locks of the run on the way to main.
//
// A second signal ends the program at once (the way out of a phase that
// checks no flag, such as the help's prompt): its handler removes the files
// registered with abortRemoval (the run's temporary files and locks), then
// the program dies of the signal. Copies of the same signal that arrive
// within a second of the first count as that one: `timeout` and batch
// schedulers send SIGTERM to the program and again to its process group.
//
// install() also ignores SIGPIPE, so that a closed pipe on standard output
// is a failed write that the program reports (standardOutput), and SIGXFSZ,
// so that a file-size limit is a failed write of the file it concerns.
class interruption {
public:
  interruption() = delete;

  // Sets the handlers of SIGINT and SIGTERM (the programs' main functions).
  static void install();
  // True once either signal has come; never set without install().
  static const std::atomic<bool>& flag();
  static bool requested() { return flag().load(std::memory_order_relaxed); }
  // "SIGINT" or "SIGTERM" (empty before a signal) and 128 + its number.
  static std::string signalName();
  static int exitStatus();

  // Ends the program with `line` (one line, without its line end) on
  // standard error and the status of the signal.
  [[noreturn]] static void stop(const std::string& line);
};

// A file that the handler of a second stop signal removes, for the lifetime
// of this object: a temporary result or a lock file. The path is copied
// when the object is made; the handler only calls unlink on it. At most 4096
// paths are held at once (those beyond are not removed by that handler; they
// still go with the normal unwinding).
class abortRemoval {
public:
  explicit abortRemoval(const std::string& path);
  ~abortRemoval();
  // From now on the handler leaves the file alone (a file a checkpoint
  // names, which a resumed run continues).
  void release();
  abortRemoval(const abortRemoval&) = delete;
  abortRemoval& operator=(const abortRemoval&) = delete;

private:
  std::unique_ptr<char[]> _path;
  int _slot = -1;
};

#endif
