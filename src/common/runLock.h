#ifndef VANTREL_COMMON_RUNLOCK_H
#define VANTREL_COMMON_RUNLOCK_H

#include <memory>
#include <string>

#include "common/interruption.h"

// A run's hold on its outputs: an exclusive flock on a lock file, which holds
// the process id of the run. A second run that asks for the same lock stops
// at once (status 1) with a message naming what is locked, the process that
// holds it and the lock file. The object removes its lock file when it goes
// away, on every way out of the run, so a finished folder holds no trace of
// it; a run killed outright leaves the file, but not the lock, and the next
// run takes it over.
//
// Two objects of one process that name the same lock file share the one
// lock (a run whose two output folders are the same folder locks it once).
class runLock {
public:
  // Locks lockPath; `what` names the guarded outputs in the message ("the
  // folder X", "the outputs P.*").
  runLock(std::string lockPath, const std::string& what);
  ~runLock();
  runLock(const runLock&) = delete;
  runLock& operator=(const runLock&) = delete;

  const std::string& path() const { return _path; }

  // The lock file of an output folder: ".vantrel.lock" inside it.
  static std::string folderLockPath(const std::string& folder);

private:
  std::string _path;
  unsigned long long _device = 0;
  unsigned long long _inode = 0;
  // The handler of a second stop signal removes the lock file too.
  std::unique_ptr<abortRemoval> _removal;
};

#endif
