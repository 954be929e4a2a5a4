#ifndef VANTREL_COMMON_MEMORYBUDGET_H
#define VANTREL_COMMON_MEMORYBUDGET_H

#include <cstddef>
#include <string>

// The memory this process may use, and what limits it: the least of
// - the machine's physical memory ("physical memory");
// - the address-space limit (`ulimit -v`, RLIMIT_AS), less what the process
//   maps already and a stack for each thread it will start ("ulimit -v");
// - the memory limit of the process's control group, the nearest set on the
//   way to the hierarchy's root, version 2 (memory.max) or 1
//   (memory.limit_in_bytes) ("the cgroup's memory limit");
// - a limit the user gave ("--memory").
struct memoryBudget {
  std::size_t bytes = 0;
  std::string source;

  // userBytes 0: none given; threads: the threads the run will start.
  static memoryBudget ofProcess(std::size_t userBytes, int threads);

  // The single limits, 0 when there is none (for the tests and messages).
  static std::size_t physicalMemory();
  static std::size_t addressSpaceLeft(int threads);
  static std::size_t cgroupLimit();
};

// Bytes as people read them: "812 KB", "3.4 MB", "5.8 GB" (powers of 1000,
// two significant digits below 10, whole numbers above).
std::string memoryText(std::size_t bytes);

// The peak resident size of the process so far (getrusage), in bytes.
std::size_t peakResidentBytes();

#endif
