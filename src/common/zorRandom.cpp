#include "common/zorRandom.h"

#include <ctime>

constinit thread_local std::int64_t zorRandom::r = 0;

namespace {

// The first thread's stream starts from the clock; this runs during static
// initialisation, on that thread.
const bool clockSeeded = [] {
  zorRandom::r = static_cast<std::int64_t>(std::time(nullptr));
  return true;
}();

}  // namespace
