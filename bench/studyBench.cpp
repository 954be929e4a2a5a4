// The simulation study on a chosen number of simulated positions, for timing
// whole runs on alignments larger than the program's fixed 150 columns.
//
// usage: bench_study <positions> [program options]
// e.g.   bench_study 1000 -t tree.txt -s Runs/Nov17_1.0Alpha_6Tree/msa/simulateMSA.txt -B 200 -I 200
//
// It needs the program's working-directory layout (Runs/ and
// Rates/500_SH2_34_forSimulationBayes.txt) and writes the same files.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/errorMsg.h"
#include "control/simulationStudy.h"

namespace {

// The number of positions: a whole decimal number from 1 to INT_MAX.
int readPositions(const char* text) {
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE || value < 1 || value > INT_MAX)
    errorMsg::reportError(std::string("The number of positions must be a whole number of at least 1, not ") + text, 1);
  return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) errorMsg::reportError("usage: bench_study <positions> [program options]", 1);
  const int positions = readPositions(argv[1]);
  // The study sees the program name followed by the options after the
  // number of positions.
  std::vector<char*> arguments;
  arguments.push_back(argv[0]);
  for (int i = 2; i < argc; ++i) arguments.push_back(argv[i]);
  arguments.push_back(nullptr);
  return runSimulationStudy(static_cast<int>(arguments.size()) - 1, arguments.data(), positions);
}
