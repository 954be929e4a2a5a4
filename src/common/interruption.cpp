/*
 * Records a stop signal in two process-wide atomics and later turns it into an exit status. The
 * handler does nothing but store; the normal code polls flag() and calls stop(), which throws with
 * the status taken from signalSeen.
 */
#include "common/interruption.h"

#include <csignal>

#include "common/errorMsg.h"

namespace {

std::atomic<bool> requestedFlag{false};
std::atomic<int> signalSeen{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

extern "C" void onStopSignal(int signal) {
  int none = 0;
  // Only the first signal is kept: SIGTERM after SIGINT leaves the status at 130. The number is
  // stored before the flag is raised.
  signalSeen.compare_exchange_strong(none, signal);
  requestedFlag.store(true);
}

}  // namespace

void interruption::install() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted reads and writes resume; a second signal of the same kind
  // finds the default action again and ends the program at once.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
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
