#ifndef VANTREL_LIKELIHOOD_PRUNINGKERNELSINGLE_H
#define VANTREL_LIKELIHOOD_PRUNINGKERNELSINGLE_H

// The loops of pruningKernel::storeSingle and loadSingle on one lane block
// at a time (eight patterns of one state are one vector of eight doubles
// and one of eight floats), included by each instruction set's build (see
// pruningKernelLanes.h) so that the compiler gives them its vectors. Every
// operation is exact or one IEEE rounding (a product by a power of two, a
// conversion between double and float), so every build gives the same bits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "likelihood/pruningKernel.h"

namespace pruningKernel::single {

// Vectors read and written where they lie: the engine's buffers are
// aligned, but nothing here needs them to be.
typedef double lanes8 __attribute__((vector_size(64), aligned(8)));
typedef float floats8 __attribute__((vector_size(32), aligned(4)));
static_assert(laneWidth == 8, "a lane block is eight patterns");

typedef std::int64_t words8 __attribute__((vector_size(64), aligned(8)));
typedef std::int16_t shorts8 __attribute__((vector_size(16), aligned(2)));

// The lanes' exponents (storageExponent, lane by lane) from their largest
// magnitudes, and 2^e and 2^-e, all from the bits.
inline __attribute__((always_inline)) void storageExponents(const lanes8& largest, words8& e, lanes8& up,
                                                            lanes8& down) {
  words8 bits;
  std::memcpy(&bits, &largest, sizeof bits);
  words8 field = (bits >> 52) & 0x7ff;
  field = field < 1 ? words8{} + 1 : field;
  e = 1022 - field;
  e = e > singleExponentBound ? words8{} + singleExponentBound : e;
  e = e < -singleExponentBound ? words8{} - singleExponentBound : e;
  e = largest > 0.0 ? e : words8{};
  const words8 upBits = (e + 1023) << 52;
  const words8 downBits = (1023 - e) << 52;
  std::memcpy(&up, &upBits, sizeof up);
  std::memcpy(&down, &downBits, sizeof down);
}

inline void storeBlocks(int n, int patterns, double* values, float* stored, std::int16_t* exponents) {
  const std::size_t blocks = blockCount(patterns);
  const std::size_t states = static_cast<std::size_t>(n);
  for (std::size_t b = 0; b < blocks; ++b) {
    lanes8* v = reinterpret_cast<lanes8*>(values + b * states * laneWidth);
    // Two running maxima, so that the comparisons do not wait on each other.
    lanes8 even = {};
    lanes8 odd = {};
    std::size_t c = 0;
    for (; c + 1 < states; c += 2) {
      const lanes8 x = v[c];
      const lanes8 y = v[c + 1];
      const lanes8 mx = x < 0.0 ? -x : x;
      const lanes8 my = y < 0.0 ? -y : y;
      even = even >= mx ? even : mx;
      odd = odd >= my ? odd : my;
    }
    if (c < states) {
      const lanes8 x = v[c];
      const lanes8 mx = x < 0.0 ? -x : x;
      even = even >= mx ? even : mx;
    }
    const lanes8 most = even >= odd ? even : odd;
    lanes8 up;
    lanes8 down;
    words8 e;
    storageExponents(most, e, up, down);
    if (exponents != nullptr) {
      const shorts8 narrow = __builtin_convertvector(e, shorts8);
      std::memcpy(exponents + b * laneWidth, &narrow, sizeof narrow);
    }
    floats8* f = stored == nullptr ? nullptr : reinterpret_cast<floats8*>(stored + b * states * laneWidth);
    for (c = 0; c < states; ++c) {
      const floats8 x = __builtin_convertvector(v[c] * up, floats8);
      if (f != nullptr) f[c] = x;
      v[c] = __builtin_convertvector(x, lanes8) * down;
    }
  }
}

inline void loadBlocks(int n, int patterns, const float* stored, const std::int16_t* exponents, double* values) {
  const std::size_t blocks = blockCount(patterns);
  const std::size_t states = static_cast<std::size_t>(n);
  for (std::size_t b = 0; b < blocks; ++b) {
    shorts8 narrow;
    std::memcpy(&narrow, exponents + b * laneWidth, sizeof narrow);
    const words8 downBits = (1023 - __builtin_convertvector(narrow, words8)) << 52;
    lanes8 down;
    std::memcpy(&down, &downBits, sizeof down);
    const floats8* f = reinterpret_cast<const floats8*>(stored + b * states * laneWidth);
    lanes8* v = reinterpret_cast<lanes8*>(values + b * states * laneWidth);
    for (std::size_t c = 0; c < states; ++c) v[c] = __builtin_convertvector(f[c], lanes8) * down;
  }
}

}  // namespace pruningKernel::single

#endif
