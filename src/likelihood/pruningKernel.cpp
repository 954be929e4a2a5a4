#include "likelihood/pruningKernel.h"

namespace pruningKernel {

namespace {

constexpr double scaleThreshold = 0x1p-256;
constexpr double scaleFactor = 0x1p256;
static_assert(scaleExponent == 256, "the threshold and the factor are 2^-256 and 2^256");

// Four lanes as one vector: each operation on it acts lane by lane, exactly
// as on scalars. In the AVX2 build a quad is one ymm register; in the
// x86-64 baseline build the compiler splits it into two SSE2 pairs. A
// block's laneWidth lanes of one state are two quads. The buffers come from
// the general allocator (16-byte alignment), so a quad is read and written
// unaligned.
typedef double quad __attribute__((vector_size(32), aligned(8), may_alias));
typedef long long quadBits __attribute__((vector_size(32), aligned(8), may_alias));
typedef double pair __attribute__((vector_size(16), aligned(8), may_alias));
static_assert(laneWidth == 8, "a block of one state is two quads of lanes");
constexpr int quadsPerState = laneWidth / 4;

#define VANTREL_KERNEL_INLINE inline __attribute__((always_inline))

// For C states c at a time: sum_k matrix[c][k] * sonBlock(k, w), from 0 in
// increasing k, then parentBlock(c, w) *= that sum (or = the sum for the
// first son, which is the same number: the product starts from 1 and
// 1 * x is exactly x). Each son quad is loaded once for the C states, and
// the 2C accumulators stay in registers.
template <int C>
VANTREL_KERNEL_INLINE void sumStates(std::size_t ns, const double* rows, const quad* son, quad* out, bool first) {
  quad a[2 * C];
  for (int j = 0; j < 2 * C; ++j) a[j] = quad{0.0, 0.0, 0.0, 0.0};
  for (std::size_t k = 0; k < ns; ++k) {
    const quad x0 = son[2 * k];
    const quad x1 = son[2 * k + 1];
    for (int j = 0; j < C; ++j) {
      const double p = rows[static_cast<std::size_t>(j) * ns + k];
      a[2 * j] += p * x0;
      a[2 * j + 1] += p * x1;
    }
  }
  if (first) {
    for (int j = 0; j < 2 * C; ++j) out[j] = a[j];
  } else {
    for (int j = 0; j < 2 * C; ++j) out[j] *= a[j];
  }
}

// States of the father per pass over a son block: 5 states x 2 quads are 10
// accumulators, which with the two son quads and a broadcast matrix entry
// fit the 16 vector registers. Per son state k a pass loads 2 quads and 5
// matrix entries for 10 multiplies and 10 adds, and each accumulator's next
// add comes 10 adds later, past the latency of the one before. Of 3, 4, 5
// and 6 at a time, 5 was the fastest; it divides the 20 amino-acid states.
constexpr int stateGroup = 5;

// The last r < stateGroup states of a block, r at a time.
template <int C>
VANTREL_KERNEL_INLINE void sumLastStates(std::size_t r, std::size_t ns, const double* rows, const quad* son, quad* out,
                                         bool first) {
  if (r == C) {
    sumStates<C>(ns, rows, son, out, first);
  } else if constexpr (C > 1) {
    sumLastStates<C - 1>(r, ns, rows, son, out, first);
  }
}

// parentBlock(c, w) *= sum_k matrix[c][k] * sonBlock(k, w) for one block.
VANTREL_KERNEL_INLINE void multiplyInner(int n, const double* matrix, const double* sonBlock, double* parentBlock,
                                         bool first) {
  const std::size_t ns = static_cast<std::size_t>(n);
  const quad* son = reinterpret_cast<const quad*>(sonBlock);
  quad* out = reinterpret_cast<quad*>(parentBlock);
  std::size_t c = 0;
  for (; c + stateGroup <= ns; c += stateGroup)
    sumStates<stateGroup>(ns, matrix + c * ns, son, out + quadsPerState * c, first);
  if (c < ns) sumLastStates<stateGroup - 1>(ns - c, ns, matrix + c * ns, son, out + quadsPerState * c, first);
}

// {r[0][c], r[1][c], r[2][c], r[3][c]} and the same for state c + 1: one
// pair load per lane and two interleaves, instead of eight single loads.
VANTREL_KERNEL_INLINE void tipStatePair(const double* const* r, std::size_t c, quad& s0, quad& s1) {
  const pair a0 = *reinterpret_cast<const pair*>(r[0] + c);
  const pair a1 = *reinterpret_cast<const pair*>(r[1] + c);
  const pair a2 = *reinterpret_cast<const pair*>(r[2] + c);
  const pair a3 = *reinterpret_cast<const pair*>(r[3] + c);
  const quad x = __builtin_shufflevector(a0, a2, 0, 1, 2, 3);  // r0[c] r0[c+1] r2[c] r2[c+1]
  const quad y = __builtin_shufflevector(a1, a3, 0, 1, 2, 3);  // r1[c] r1[c+1] r3[c] r3[c+1]
  s0 = __builtin_shufflevector(x, y, 0, 4, 2, 6);
  s1 = __builtin_shufflevector(x, y, 1, 5, 3, 7);
}

VANTREL_KERNEL_INLINE void multiplyOrStore(quad* out, quad v, bool first) {
  if (first) {
    *out = v;
  } else {
    *out *= v;
  }
}

// parentBlock(c, w) *= tipSums[code(w)][c] (or = for the first son).
VANTREL_KERNEL_INLINE void multiplyTip(int n, const int* codes, const double* sums, double* parentBlock, bool first) {
  const std::size_t ns = static_cast<std::size_t>(n);
  const double* r[laneWidth];
  for (int w = 0; w < laneWidth; ++w) r[w] = sums + static_cast<std::size_t>(codes[w]) * ns;
  quad* out = reinterpret_cast<quad*>(parentBlock);
  std::size_t c = 0;
  for (; c + 2 <= ns; c += 2) {
    quad lo0, lo1, hi0, hi1;
    tipStatePair(r, c, lo0, lo1);
    tipStatePair(r + 4, c, hi0, hi1);
    multiplyOrStore(out + 2 * c, lo0, first);
    multiplyOrStore(out + 2 * c + 1, hi0, first);
    multiplyOrStore(out + 2 * c + 2, lo1, first);
    multiplyOrStore(out + 2 * c + 3, hi1, first);
  }
  if (c < ns) {
    multiplyOrStore(out + 2 * c, quad{r[0][c], r[1][c], r[2][c], r[3][c]}, first);
    multiplyOrStore(out + 2 * c + 1, quad{r[4][c], r[5][c], r[6][c], r[7][c]}, first);
  }
}

// Per lane, the largest magnitude over the states of the block (|x| by
// clearing the sign bit, which is what fabs does; a NaN never wins). Returns
// whether some lane is below `limit`.
VANTREL_KERNEL_INLINE bool largestMagnitudes(int n, const double* parentBlock, double limit, double* largest) {
  const quadBits noSign = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL, 0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
  const quad* block = reinterpret_cast<const quad*>(parentBlock);
  quad m0 = {0.0, 0.0, 0.0, 0.0};
  quad m1 = m0;
  for (std::size_t c = 0; c < static_cast<std::size_t>(n); ++c) {
    const quad v0 = reinterpret_cast<quad>(reinterpret_cast<quadBits>(block[2 * c]) & noSign);
    const quad v1 = reinterpret_cast<quad>(reinterpret_cast<quadBits>(block[2 * c + 1]) & noSign);
    m0 = (v0 > m0) ? v0 : m0;
    m1 = (v1 > m1) ? v1 : m1;
  }
  for (int w = 0; w < 4; ++w) {
    largest[w] = m0[w];
    largest[w + 4] = m1[w];
  }
  const quadBits below = (m0 < limit) | (m1 < limit);
  return (below[0] | below[1] | below[2] | below[3]) != 0;
}

}  // namespace

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
// One build for processors with AVX2 and one for the x86-64 baseline, chosen
// once at load time. Both compute lane by lane the same scalar operations
// (no fused multiply-add), so their results are identical.
__attribute__((target_clones("avx2", "default")))
#endif
bool updatePartials(int n, int patterns, const son* sons, int sonCount, bool scaling, double* parent,
                    int* parentScale) {
  const std::size_t blocks = blockCount(patterns);
  const std::size_t blockStride = static_cast<std::size_t>(n) * laneWidth;
  bool allZeroSeen = false;
  // A lane needs a look when its largest magnitude is 0, or below the
  // threshold when scaling (0x1p-1074 is the least positive double, so
  // "below it" is "zero" for a magnitude).
  const double lowest = scaling ? scaleThreshold : 0x1p-1074;
  for (std::size_t b = 0; b < blocks; ++b) {
    double* pb = parent + b * blockStride;
    if (sonCount == 0) {
      for (std::size_t i = 0; i < blockStride; ++i) pb[i] = 1.0;
    }
    int* scale = parentScale + b * laneWidth;
    for (int w = 0; w < laneWidth; ++w) scale[w] = 0;
    for (int s = 0; s < sonCount; ++s) {
      const son& sn = sons[s];
      if (sn.partials != nullptr) {
        multiplyInner(n, sn.matrix, sn.partials + b * blockStride, pb, s == 0);
        for (int w = 0; w < laneWidth; ++w) scale[w] += sn.scale[b * laneWidth + static_cast<std::size_t>(w)];
      } else {
        multiplyTip(n, sn.tipCodes + b * laneWidth, sn.tipSums, pb, s == 0);
      }
    }
    double largest[laneWidth];
    if (!largestMagnitudes(n, pb, lowest, largest)) continue;
    for (int w = 0; w < laneWidth; ++w) {
      if (largest[w] == 0.0) {
        if (b * laneWidth + static_cast<std::size_t>(w) < static_cast<std::size_t>(patterns)) allZeroSeen = true;
      } else if (scaling && largest[w] < scaleThreshold) {
        for (int c = 0; c < n; ++c) pb[static_cast<std::size_t>(c) * laneWidth + static_cast<std::size_t>(w)] *= scaleFactor;
        scale[w] += 1;
      }
    }
  }
  return allZeroSeen;
}

void tipSums(int n, const double* matrix, const double* relations, const int* codes, int codeCount, double* out) {
  const std::size_t ns = static_cast<std::size_t>(n);
  for (int i = 0; i < codeCount; ++i) {
    const std::size_t code = static_cast<std::size_t>(codes[i]);
    const double* rel = relations + code * ns;
    double* sums = out + code * ns;
    // A code of one state a: the sum 0 + P[c][0] * 0 + ... + P[c][a] * 1 + ...
    // is exactly 0 + P[c][a], the other terms being zeros.
    std::size_t ones = 0;
    std::size_t state = 0;
    bool unit = true;
    for (std::size_t k = 0; k < ns; ++k) {
      if (rel[k] == 1.0) {
        ++ones;
        state = k;
      } else if (rel[k] != 0.0) {
        unit = false;
      }
    }
    if (unit && ones == 1) {
      for (std::size_t c = 0; c < ns; ++c) sums[c] = 0.0 + matrix[c * ns + state];
      continue;
    }
    // Otherwise every sum in increasing k, all states c side by side.
    for (std::size_t c = 0; c < ns; ++c) sums[c] = 0.0;
    for (std::size_t k = 0; k < ns; ++k) {
      const double r = rel[k];
      for (std::size_t c = 0; c < ns; ++c) sums[c] += matrix[c * ns + k] * r;
    }
  }
}

void tipPartials(int n, int patterns, const int* tipCodes, const double* relations, double* out) {
  const std::size_t padded = paddedPatterns(patterns);
  for (std::size_t p = 0; p < padded; ++p) {
    const double* rel = relations + static_cast<std::size_t>(tipCodes[p]) * static_cast<std::size_t>(n);
    for (int c = 0; c < n; ++c) out[offset(static_cast<int>(p), c, n)] = rel[c];
  }
}

void rootLikelihoods(int n, int patterns, const double* freq, const double* root, double* out) {
  for (int p = 0; p < patterns; ++p) {
    double sum = 0.0;
    for (int c = 0; c < n; ++c) sum += freq[c] * root[offset(p, c, n)];
    out[p] = sum;
  }
}

}  // namespace pruningKernel
