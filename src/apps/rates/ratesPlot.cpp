/*
 * Finds an executable vantrel-plot, runs it through the shell on one prefix and waits for it to
 * end. The path found and the prefix are each quoted before they are joined into the command line.
 * Every outcome returns to the caller normally, a failure leaving one line on standard error.
 */
#include "apps/rates/ratesPlot.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace {

// vantrel-plot beside this executable, then on PATH; empty when absent.
std::string findPlotProgram() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Where the link cannot be read, the search goes on with PATH alone.
  if (!ec) {
    const std::filesystem::path beside = self.parent_path() / "vantrel-plot";
    if (access(beside.c_str(), X_OK) == 0) return beside.string();
  }
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const std::filesystem::path candidate = std::filesystem::path(dir) / "vantrel-plot";
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

std::string shellQuoted(const std::string& word) {
  std::string quoted = "'";
  // A quote inside the word closes the quoting, adds an escaped quote and opens it again: it's
  // becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

void runPlotProgram(const std::string& prefix) {
  const std::string plot = findPlotProgram();
  if (plot.empty()) {
    std::cerr << "vantrel-plot was not found beside vantrel-rates or on PATH: it is installed with vantrel "
                 "(cmake --install), and needs python3 with matplotlib (Debian: apt-get install "
                 "python3-matplotlib)\n";
    return;
  }
  // Text still buffered here would otherwise appear after the output of the child process.
  std::cout << std::flush;
  // "--": a prefix that begins with "-" is the prefix, not an option.
  const int rc = std::system((shellQuoted(plot) + " -- " + shellQuoted(prefix)).c_str());
  // -1 is no wait status, so it is ruled out before the macros read rc.
  if (rc == -1) {
    std::cerr << "vantrel-plot could not be started (" << std::strerror(errno) << ")\n";
  } else if (WIFSIGNALED(rc)) {
    std::cerr << "vantrel-plot was ended by signal " << WTERMSIG(rc) << " (" << strsignal(WTERMSIG(rc)) << ")\n";
  } else if (WEXITSTATUS(rc) != 0) {
    std::cerr << "vantrel-plot ended with an error (status " << WEXITSTATUS(rc) << ")\n";
  }
}
