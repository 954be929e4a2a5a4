#include "common/interruption.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "common/errorMsg.h"

namespace {

std::atomic<bool> requestedFlag{false};
std::atomic<int> signalSeen{0};
// When the first signal came (CLOCK_MONOTONIC, milliseconds).
std::atomic<long long> firstSignalMs{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<long long>::is_always_lock_free && std::atomic<char*>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

// Copies of the first signal within this time count as that one.
constexpr long long sameSignalMs = 1000;

// The paths of abortRemoval. A slot is taken by a compare-and-swap from
// null; the handler counts itself in `handlersRunning` before it reads the
// slots, and a path is freed only once its slot is null and no handler is
// reading (both sequentially consistent, so one of the two sees the other).
constexpr int removalSlots = 4096;
std::atomic<char*> removals[removalSlots];
std::atomic<int> handlersRunning{0};

long long nowMs() {
  struct timespec t {};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

extern "C" void onStopSignal(int signal) {
  const int savedErrno = errno;
  int none = 0;
  if (signalSeen.compare_exchange_strong(none, signal)) {
    firstSignalMs.store(nowMs());
    requestedFlag.store(true);
    errno = savedErrno;
    return;
  }
  if (none == signal && nowMs() - firstSignalMs.load() < sameSignalMs) {
    errno = savedErrno;
    return;
  }
  // A second signal: the registered files go, then the signal's default
  // action ends the program.
  handlersRunning.fetch_add(1);
  for (auto& slot : removals) {
    const char* path = slot.load();
    if (path != nullptr) ::unlink(path);
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

}  // namespace

void interruption::install() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  // The two stop signals do not interrupt each other's handler.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  // Interrupted reads and writes resume.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

const std::atomic<bool>& interruption::flag() { return requestedFlag; }

std::string interruption::signalName() {
  switch (signalSeen.load()) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return std::string();
  }
}

int interruption::exitStatus() {
  const int signal = signalSeen.load();
  // Without a recorded signal the status is that of SIGINT, 128 + 2 = 130.
  return 128 + (signal != 0 ? signal : SIGINT);
}

void interruption::stop(const std::string& line) { throw fatalError(line + '\n', exitStatus()); }

abortRemoval::abortRemoval(const std::string& path) : _path(std::make_unique<char[]>(path.size() + 1)) {
  std::memcpy(_path.get(), path.c_str(), path.size() + 1);
  for (int i = 0; i < removalSlots; ++i) {
    char* empty = nullptr;
    if (removals[i].compare_exchange_strong(empty, _path.get())) {
      _slot = i;
      return;
    }
  }
}

abortRemoval::~abortRemoval() { release(); }

void abortRemoval::release() {
  if (_slot < 0) return;
  removals[_slot].store(nullptr);
  _slot = -1;
  // A handler that may have read the path before it was taken out has
  // ended the program by the time it is done; this thread waits for it.
  while (handlersRunning.load() > 0) ::usleep(1000);
}
