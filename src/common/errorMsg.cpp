#include "common/errorMsg.h"

#include <cstdlib>
#include <iostream>

namespace {

errorMsg::exitHook installedExitHook = nullptr;

}  // namespace

void errorMsg::reportError(const std::string& message, int exitCode) {
  std::cout.flush();
  std::cerr << '\n' << message << '\n';
  endProcess(exitCode);
}

void errorMsg::reportError(const std::vector<std::string>& lines, int exitCode) {
  std::cout.flush();
  for (const std::string& line : lines) std::cerr << line << '\n';
  endProcess(exitCode);
}

void errorMsg::endProcess(int exitCode) {
  std::cout.flush();
  std::cerr.flush();
  if (installedExitHook != nullptr) installedExitHook(exitCode);
  std::exit(exitCode);
}

errorMsg::exitHook errorMsg::setExitHook(exitHook hook) {
  const exitHook previous = installedExitHook;
  installedExitHook = hook;
  return previous;
}
