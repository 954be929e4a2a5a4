#include "common/standardOutput.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "common/errorMsg.h"

namespace {

// Flushes both layers (the stream and the C stream under it); false when a
// write has failed, with the cause in errno.
bool flushed() {
  errno = 0;
  std::cout.flush();
  const bool streamGood = static_cast<bool>(std::cout);
  const bool fileGood = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  return streamGood && fileGood;
}

// True when standard output is a pipe that nobody reads any more (the
// write that failed may lie far back, its errno long gone).
bool pipeClosed() {
  struct stat out {};
  if (::fstat(STDOUT_FILENO, &out) != 0 || !S_ISFIFO(out.st_mode)) return false;
  struct pollfd watch {STDOUT_FILENO, POLLOUT, 0};
  return ::poll(&watch, 1, 0) == 1 && (watch.revents & POLLERR) != 0;
}

std::string failure(const std::string& program) {
  const std::string cause = errno != 0  ? std::strerror(errno)
                            : pipeClosed() ? std::strerror(EPIPE)
                                           : std::string("the device is full or closed");
  return program + ": could not write the standard output (" + cause + ")";
}

}  // namespace

void requireStandardOutput(const std::string& program) {
  if (!flushed()) errorMsg::reportError(failure(program), 1);
}

int finishStandardOutput(const std::string& program, int status) {
  // A run that already stopped with its own message keeps it and its status.
  if (flushed() || status != 0) return status;
  std::cerr << '\n' << failure(program) << '\n';
  std::cerr.flush();
  return status == 0 ? 1 : status;
}
