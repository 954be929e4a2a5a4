#include "common/errorMsg.h"

#include <iostream>

#include "common/inputText.h"

// Messages quote bytes of the input (names, characters, paths): every byte
// that is not printable ASCII or a line end is shown as \xNN, so that binary
// input and terminal escape sequences never reach the terminal raw.

void errorMsg::reportError(const std::string& message, int exitCode) {
  throw fatalError('\n' + inputText::escaped(message, true) + '\n', exitCode);
}

void errorMsg::reportError(const std::vector<std::string>& lines, int exitCode) {
  std::string text;
  for (const std::string& line : lines) text += inputText::escaped(line, true) + '\n';
  throw fatalError(std::move(text), exitCode);
}

void errorMsg::reportErrorAfter(const std::string& preceding, const std::string& message, int exitCode) {
  throw fatalError(inputText::escaped(preceding, true) + '\n' + inputText::escaped(message, true) + '\n', exitCode);
}

void errorMsg::endProcess(int exitCode) { throw fatalError(std::string(), exitCode); }

int errorMsg::report(const fatalError& stop) {
  std::cout << stop.outputText();
  std::cout.flush();
  std::cerr << stop.text();
  std::cerr.flush();
  return stop.exitCode();
}
