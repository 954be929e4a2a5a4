#ifndef VANTREL_COMMON_ZORRANDOM_H
#define VANTREL_COMMON_ZORRANDOM_H

#include <cstdint>

// The linear congruential generator from which every random draw of the
// program comes.
//
//   r <- r * 1103515245 + 12345   (mod 2^64)
//   u  = (r & 0x7fffffff) / 2^31  in [0, 1)
//
// Every draw advances the state by exactly one step and then reads it; a run
// is therefore a fixed function of the starting state and of the order in
// which callers draw.
//
// The state is per thread: each thread draws from its own stream, so chains
// on threads never share one. The program's first thread starts from the
// clock (set during static initialisation), every other thread from 0 until
// its front end seeds it; assigning r reseeds the calling thread's stream.
class zorRandom {
public:
  zorRandom() = delete;

  static constinit thread_local std::int64_t r;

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

  // The seed of stream `index` of a run seeded with `seed` (chains, replicates):
  // the SplitMix64 finaliser of seed + (index + 1) * 0x9e3779b97f4a7c15, all
  // modulo 2^64, with the top bit cleared. Distinct indices give unrelated
  // streams; the value depends on nothing but its two arguments.
  static std::int64_t streamSeed(std::int64_t seed, std::uint64_t index) {
    std::uint64_t z = static_cast<std::uint64_t>(seed) + (index + 1) * 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z = z ^ (z >> 31);
    return static_cast<std::int64_t>(z & 0x7fffffffffffffffULL);
  }
};

#endif
