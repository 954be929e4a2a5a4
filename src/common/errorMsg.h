#ifndef VANTREL_COMMON_ERRORMSG_H
#define VANTREL_COMMON_ERRORMSG_H

#include <string>
#include <vector>

// The one way the program stops on an unrecoverable condition. The message
// goes to standard error and the process ends through std::exit with the
// given status: static objects are destroyed and their streams flushed,
// nothing on the call stack is unwound.
class errorMsg {
public:
  errorMsg() = delete;

  // Writes an empty line, the message and a line end to standard error.
  [[noreturn]] static void reportError(const std::string& message, int exitCode = 1);

  // Writes each line followed by a line end to standard error, with no
  // leading empty line.
  [[noreturn]] static void reportError(const std::vector<std::string>& lines, int exitCode = 1);
};

#endif
