#include "common/errorMsg.h"

#include <iostream>

void errorMsg::reportError(const std::string& message, int exitCode) {
  throw fatalError('\n' + message + '\n', exitCode);
}

void errorMsg::reportError(const std::vector<std::string>& lines, int exitCode) {
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  throw fatalError(std::move(text), exitCode);
}

void errorMsg::reportErrorAfter(const std::string& preceding, const std::string& message, int exitCode) {
  throw fatalError(preceding + '\n' + message + '\n', exitCode);
}

void errorMsg::endProcess(int exitCode) { throw fatalError(std::string(), exitCode); }

int errorMsg::report(const fatalError& stop) {
  std::cout << stop.outputText();
  std::cout.flush();
  std::cerr << stop.text();
  std::cerr.flush();
  return stop.exitCode();
}
