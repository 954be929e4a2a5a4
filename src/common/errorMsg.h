#ifndef VANTREL_COMMON_ERRORMSG_H
#define VANTREL_COMMON_ERRORMSG_H

#include <exception>
#include <string>
#include <utility>
#include <vector>

// An unrecoverable condition, carried up to the program's main function (or,
// on a worker thread, to the thread that joins it) as one typed error: the
// exact text to write on standard error and the status to end with. Library
// code never ends the process itself.
class fatalError : public std::exception {
public:
  fatalError(std::string text, int exitCode, std::string outputText = std::string())
      : _text(std::move(text)), _outputText(std::move(outputText)), _exitCode(exitCode) {}

  // Everything the program writes on standard error for this stop, line
  // ends included (empty for a stop that has already written its own text).
  const std::string& text() const { return _text; }
  // What goes to standard output before it (usually nothing).
  const std::string& outputText() const { return _outputText; }
  int exitCode() const { return _exitCode; }
  const char* what() const noexcept override { return _text.c_str(); }

private:
  std::string _text;
  std::string _outputText;
  int _exitCode;
};

// The one way the program stops on an unrecoverable condition: every stop
// raises a fatalError, and each program's main catches it once and hands it
// to report(), which writes it out exactly and gives the exit status. Stack
// unwinding closes the files of the objects on the way.
class errorMsg {
public:
  errorMsg() = delete;

  // The texts of the stops show every byte that is not printable ASCII or a
  // line feed as \xNN (inputText::escaped): bytes of input quoted in a
  // message never reach the terminal raw.
  // Stops with the text: an empty line, the message and a line end.
  [[noreturn]] static void reportError(const std::string& message, int exitCode = 1);

  // Stops with each line followed by a line end, with no leading empty line.
  [[noreturn]] static void reportError(const std::vector<std::string>& lines, int exitCode = 1);

  // Stops with the text `preceding` (the details of the cause, written as
  // they are) followed by an empty line, the message and a line end.
  [[noreturn]] static void reportErrorAfter(const std::string& preceding, const std::string& message,
                                            int exitCode = 1);

  // Stops with exitCode and no text of its own: for stops that have already
  // written what they had to say (such as the help of the command line).
  [[noreturn]] static void endProcess(int exitCode);

  // What a main function does with a caught stop: writes the stop's output
  // text and flushes standard output, writes the stop's text to standard
  // error, flushes it, and returns the exit status to end with.
  static int report(const fatalError& stop);
};

#endif
