#ifndef VANTREL_COMMON_ZORRANDOM_H
#define VANTREL_COMMON_ZORRANDOM_H

#include <cstdint>

// The process-wide linear congruential generator from which every random
// draw of the program comes.
//
//   r <- r * 1103515245 + 12345   (mod 2^64)
//   u  = (r & 0x7fffffff) / 2^31  in [0, 1)
//
// Every draw advances the state by exactly one step and then reads it; a run
// is therefore a fixed function of the starting state and of the order in
// which callers draw. The state is seeded from the clock during static
// initialisation; assigning r reseeds.
class zorRandom {
public:
  zorRandom() = delete;

  static std::int64_t r;

  static double giveUniformFraction() {
    // Wrapping arithmetic in unsigned 64 bits; the bit pattern is stored back.
    const std::uint64_t next = static_cast<std::uint64_t>(r) * 1103515245ULL + 12345ULL;
    r = static_cast<std::int64_t>(next);
    return static_cast<double>(next & 0x7fffffffULL) / 2147483648.0;
  }

  // [0, bound)
  static double giveUniformBelow(double bound) { return giveUniformFraction() * bound; }

  // [lower, upper)
  static double giveUniformBetween(double lower, double upper) {
    return giveUniformFraction() * (upper - lower) + lower;
  }

  // 0 .. count - 1
  static int giveUniformIndex(int count) {
    return static_cast<int>(giveUniformFraction() * static_cast<double>(count));
  }
};

#endif
