#include "common/runLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "common/errorMsg.h"

namespace {

// The locks this process holds, by the lock file's device and inode: the
// descriptor that holds the flock and how many objects share it.
struct heldLock {
  int fd = -1;
  int users = 0;
};
using lockKey = std::pair<unsigned long long, unsigned long long>;

std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}

std::map<lockKey, heldLock>& registry() {
  static std::map<lockKey, heldLock> held;
  return held;
}

// The process id written in a lock file, or "" when it cannot be read.
std::string holderOf(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  std::string pid;
  for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) pid += text[i];
  return pid;
}

}  // namespace

std::string runLock::folderLockPath(const std::string& folder) {
  if (folder.empty()) return ".vantrel.lock";
  return folder + (folder.back() == '/' ? "" : "/") + ".vantrel.lock";
}

runLock::runLock(std::string lockPath, const std::string& what) : _path(std::move(lockPath)) {
  const std::lock_guard<std::mutex> guard(registryMutex());
  // The holder removes its file when it ends: a file taken over after that
  // is no longer the one on the path, and the lock is asked for again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
      errorMsg::reportError("Could not make the lock file " + _path + " of " + what + " (" + std::strerror(errno) + ")",
                            1);
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
      const std::string cause = std::strerror(errno);
      ::close(fd);
      errorMsg::reportError("Could not read the lock file " + _path + " (" + cause + ")", 1);
    }
    const lockKey key{static_cast<unsigned long long>(opened.st_dev), static_cast<unsigned long long>(opened.st_ino)};
    const auto mine = registry().find(key);
    if (mine != registry().end()) {
      ::close(fd);
      ++mine->second.users;
      _device = key.first;
      _inode = key.second;
      _removal = std::make_unique<abortRemoval>(_path);
      return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int cause = errno;
      const std::string holder = holderOf(fd);
      ::close(fd);
      if (cause == EWOULDBLOCK)
        errorMsg::reportError("Another run is writing " + what + ": " +
                                  (holder.empty() ? std::string("a process") : "process " + holder) +
                                  " holds its lock file " + _path,
                              1);
      errorMsg::reportError("Could not lock the file " + _path + " (" + std::strerror(cause) + ")", 1);
    }
    struct stat named {};
    if (::stat(_path.c_str(), &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
      ::close(fd);
      continue;
    }
    const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
      const std::string cause = std::strerror(errno);
      ::unlink(_path.c_str());
      ::close(fd);
      errorMsg::reportError("Could not write the lock file " + _path + " (" + cause + ")", 1);
    }
    registry()[key] = heldLock{fd, 1};
    _device = key.first;
    _inode = key.second;
    _removal = std::make_unique<abortRemoval>(_path);
    return;
  }
  errorMsg::reportError("Could not lock the file " + _path + ": it is removed and made anew by other runs", 1);
}

runLock::~runLock() {
  const std::lock_guard<std::mutex> guard(registryMutex());
  const auto held = registry().find({_device, _inode});
  if (held == registry().end()) return;
  if (--held->second.users > 0) return;
  // Removed while still locked, so no other run takes over a file that is
  // about to go.
  ::unlink(_path.c_str());
  ::close(held->second.fd);
  registry().erase(held);
}
