#ifndef VANTREL_COMMON_ERRORMSG_H
#define VANTREL_COMMON_ERRORMSG_H

#include <string>
#include <vector>

// The one way the program stops on an unrecoverable condition. The message
// goes to standard error and the process ends through std::exit with the
// given status: static objects are destroyed and their streams flushed,
// nothing on the call stack is unwound.
//
// A harness that feeds many inputs through the readers in one process (a
// fuzz driver, the replay of its corpus) installs an exit hook. While one is
// installed, every stop calls the hook with the status instead of std::exit;
// the hook ends the current input by throwing an exception of the harness's
// own type, which unwinds back to the harness. A hook that returns is
// followed by std::exit as usual. Without a hook nothing changes.
class errorMsg {
public:
  using exitHook = void (*)(int exitCode);

  errorMsg() = delete;

  // Writes an empty line, the message and a line end to standard error.
  [[noreturn]] static void reportError(const std::string& message, int exitCode = 1);

  // Writes each line followed by a line end to standard error, with no
  // leading empty line.
  [[noreturn]] static void reportError(const std::vector<std::string>& lines, int exitCode = 1);

  // Ends the process with exitCode: flushes standard output and standard
  // error, then calls the installed hook, or std::exit. For stops that have
  // already written their own text (such as the help of the command line).
  [[noreturn]] static void endProcess(int exitCode);

  // Installs hook (null removes it) and returns the previous one. Process
  // wide; meant for single-threaded harnesses only.
  static exitHook setExitHook(exitHook hook);
};

#endif
