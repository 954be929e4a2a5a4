#ifndef VANTREL_COMMON_INTERRUPTION_H
#define VANTREL_COMMON_INTERRUPTION_H

#include <atomic>
#include <string>

// SIGINT and SIGTERM as a request to stop. The handlers that install() sets
// only store the signal in an atomic flag; the program checks the flag at
// its step boundaries (the chains through flag(), taskRunner's tasks through
// the stop flag it hands them) and then ends through stop(): a fatalError
// whose one line says what was complete and what was not, with status 130
// (SIGINT) or 143 (SIGTERM). Unwinding removes the temporary files and the
// locks of the run on the way to main. The handlers are reset when they
// run, so a second SIGINT (or SIGTERM) ends the program at once, without the
// clean-up: the way out of a phase that checks no flag (such as the help's
// prompt).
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

#endif
