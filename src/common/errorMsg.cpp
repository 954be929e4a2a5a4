#include "common/errorMsg.h"

#include <cstdlib>
#include <iostream>

void errorMsg::reportError(const std::string& message, int exitCode) {
  std::cout.flush();
  std::cerr << '\n' << message << '\n';
  std::cerr.flush();
  std::exit(exitCode);
}

void errorMsg::reportError(const std::vector<std::string>& lines, int exitCode) {
  std::cout.flush();
  for (const std::string& line : lines) std::cerr << line << '\n';
  std::cerr.flush();
  std::exit(exitCode);
}
