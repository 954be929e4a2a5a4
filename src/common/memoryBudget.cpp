/*
 * Finds how many bytes the process may use by asking the system for each limit and keeping the
 * smallest. The figures come from sysconf, getrlimit and the text files of /proc and
 * /sys/fs/cgroup. A limit that is unset or cannot be read is passed on as 0, which ofProcess skips
 * when it compares. Nothing is cached, so a later call sees the system as it is then. Two
 * independent helpers format a byte count and read the peak resident size.
 */
#include "common/memoryBudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

// A cgroup's limit file: a number of bytes, or "max" (version 2) or a number
// near 2^63 (version 1) for none.
std::size_t limitIn(const std::string& path) {
  std::ifstream in(path);
  std::string word;
  if (!(in >> word) || word == "max") return 0;
  try {
    const unsigned long long value = std::stoull(word);
    if (value >= (1ULL << 62)) return 0;
    return static_cast<std::size_t>(value);
  } catch (...) {
    // stoull throws for a word that is not a number or does not fit; either counts as no limit.
    return 0;
  }
}

// The least limit on the way from the cgroup `path` to the hierarchy's root
// mounted at `mount`.
std::size_t leastOnTheWay(const std::string& mount, std::string path, const std::string& file) {
  std::size_t least = 0;
  while (true) {
    // A parent group's limit binds its children too, so each level is read: for /a/b that is /a/b,
    // then /a, then the mount itself.
    const std::size_t limit = limitIn(mount + path + "/" + file);
    if (limit > 0 && (least == 0 || limit < least)) least = limit;
    if (path.empty() || path == "/") break;
    const std::size_t slash = path.find_last_of('/');
    path = slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
  }
  return least;
}

std::size_t virtualSize() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmSize:", 0) == 0) {
      std::istringstream words(line.substr(7));
      unsigned long long kb = 0;
      words >> kb;
      // The kernel gives VmSize in units of 1024 bytes.
      return static_cast<std::size_t>(kb) * 1024;
    }
  }
  return 0;
}

}  // namespace

std::size_t memoryBudget::physicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize);
}

std::size_t memoryBudget::addressSpaceLeft(int threads) {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  rlimit stack{};
  std::size_t stackBytes = std::size_t{8} << 20;
  if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY)
    stackBytes = static_cast<std::size_t>(stack.rlim_cur);
  // Stacks of threads still to start take address space as well: 8 threads with the 8 MiB fallback
  // set 64 MiB aside. A negative thread count is taken as 0.
  const std::size_t used = virtualSize() + static_cast<std::size_t>(std::max(0, threads)) * stackBytes;
  const std::size_t cap = static_cast<std::size_t>(limit.rlim_cur);
  // When nothing is left the answer is 1, because 0 would mean no limit and ofProcess would pass
  // over it.
  return cap > used ? cap - used : 1;
}

std::size_t memoryBudget::cgroupLimit() {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  std::size_t least = 0;
  const auto take = [&least](std::size_t limit) {
    if (limit > 0 && (least == 0 || limit < least)) least = limit;
  };
  while (std::getline(in, line)) {
    // hierarchy-id:controllers:path
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    // Only the first two colons split the line, so a path that holds colons itself stays whole.
    std::string path = line.substr(second + 1);
    if (path == "/") path.clear();
    // Version 2 has an empty controller list, as in 0::/user; a version 1 line names its
    // controllers, as in 4:memory:/user.
    if (controllers.empty()) {
      take(leastOnTheWay("/sys/fs/cgroup", path, "memory.max"));
    } else {
      std::istringstream names(controllers);
      std::string name;
      while (std::getline(names, name, ','))
        if (name == "memory") take(leastOnTheWay("/sys/fs/cgroup/memory", path, "memory.limit_in_bytes"));
    }
  }
  return least;
}

memoryBudget memoryBudget::ofProcess(std::size_t userBytes, int threads) {
  memoryBudget budget;
  const auto consider = [&budget](std::size_t bytes, const char* source) {
    // The comparison is strict, so on a tie the source considered first stays named. With no limit
    // at all, bytes stays 0 and source empty.
    if (bytes > 0 && (budget.bytes == 0 || bytes < budget.bytes)) {
      budget.bytes = bytes;
      budget.source = source;
    }
  };
  consider(physicalMemory(), "physical memory");
  consider(cgroupLimit(), "the cgroup's memory limit");
  consider(addressSpaceLeft(threads), "ulimit -v");
  consider(userBytes, "--memory");
  return budget;
}

std::string memoryText(std::size_t bytes) {
  static const char* const units[] = {"bytes", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  // The index stops at the last unit, so larger amounts stay in TB. Example: 2500000 goes through
  // 2500 to 2.5 and prints as 2.5 MB.
  while (value >= 1000.0 && unit < 4) {
    value /= 1000.0;
    ++unit;
  }
  char text[32];
  if (unit == 0 || value >= 10.0)
    std::snprintf(text, sizeof text, "%.0f %s", value, units[unit]);
  else
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

std::size_t peakResidentBytes() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  // Linux reports ru_maxrss in units of 1024 bytes.
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}
