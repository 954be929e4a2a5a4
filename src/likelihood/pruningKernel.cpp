#include "likelihood/pruningKernel.h"

#include <cmath>

namespace pruningKernel {

namespace {

constexpr double scaleThreshold = 0x1p-256;
constexpr double scaleFactor = 0x1p256;
static_assert(scaleExponent == 256, "the threshold and the factor are 2^-256 and 2^256");

// Two lanes as one vector of the x86-64 baseline (SSE2): each operation on
// it acts lane by lane, exactly as on scalars. A block's laneWidth lanes of
// one state are four such pairs.
typedef double pair __attribute__((vector_size(16), may_alias));
static_assert(laneWidth == 8, "a block of one state is four pairs of lanes");

// parentBlock(c, w) *= sum_k matrix[c][k] * sonBlock(k, w) for one block,
// two states c at a time so that each son value is loaded once for both.
inline void multiplyInner(int n, const double* matrix, const double* sonBlock, double* parentBlock) {
  const std::size_t ns = static_cast<std::size_t>(n);
  const pair* son = reinterpret_cast<const pair*>(sonBlock);
  pair* out = reinterpret_cast<pair*>(parentBlock);
  std::size_t c = 0;
  for (; c + 1 < ns; c += 2) {
    const double* row0 = matrix + c * ns;
    const double* row1 = row0 + ns;
    pair a0 = {0.0, 0.0}, a1 = a0, a2 = a0, a3 = a0;
    pair b0 = a0, b1 = a0, b2 = a0, b3 = a0;
    for (std::size_t k = 0; k < ns; ++k) {
      const pair* x = son + 4 * k;
      const pair p0 = {row0[k], row0[k]};
      const pair p1 = {row1[k], row1[k]};
      a0 += p0 * x[0];
      a1 += p0 * x[1];
      a2 += p0 * x[2];
      a3 += p0 * x[3];
      b0 += p1 * x[0];
      b1 += p1 * x[1];
      b2 += p1 * x[2];
      b3 += p1 * x[3];
    }
    pair* o = out + 4 * c;
    o[0] *= a0;
    o[1] *= a1;
    o[2] *= a2;
    o[3] *= a3;
    o[4] *= b0;
    o[5] *= b1;
    o[6] *= b2;
    o[7] *= b3;
  }
  for (; c < ns; ++c) {
    const double* row = matrix + c * ns;
    pair a0 = {0.0, 0.0}, a1 = a0, a2 = a0, a3 = a0;
    for (std::size_t k = 0; k < ns; ++k) {
      const pair* x = son + 4 * k;
      const pair p = {row[k], row[k]};
      a0 += p * x[0];
      a1 += p * x[1];
      a2 += p * x[2];
      a3 += p * x[3];
    }
    pair* o = out + 4 * c;
    o[0] *= a0;
    o[1] *= a1;
    o[2] *= a2;
    o[3] *= a3;
  }
}

inline void multiplyTip(int n, const int* codes, const double* sums, double* parentBlock) {
  for (int w = 0; w < laneWidth; ++w) {
    const double* row = sums + static_cast<std::size_t>(codes[w]) * static_cast<std::size_t>(n);
    for (int c = 0; c < n; ++c) parentBlock[static_cast<std::size_t>(c) * laneWidth + static_cast<std::size_t>(w)] *= row[c];
  }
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
  for (std::size_t b = 0; b < blocks; ++b) {
    double* pb = parent + b * blockStride;
    for (std::size_t i = 0; i < blockStride; ++i) pb[i] = 1.0;
    int* scale = parentScale + b * laneWidth;
    for (int w = 0; w < laneWidth; ++w) scale[w] = 0;
    for (int s = 0; s < sonCount; ++s) {
      const son& sn = sons[s];
      if (sn.partials != nullptr) {
        multiplyInner(n, sn.matrix, sn.partials + b * blockStride, pb);
        for (int w = 0; w < laneWidth; ++w) scale[w] += sn.scale[b * laneWidth + static_cast<std::size_t>(w)];
      } else {
        multiplyTip(n, sn.tipCodes + b * laneWidth, sn.tipSums, pb);
      }
    }
    for (int w = 0; w < laneWidth; ++w) {
      double largest = 0.0;
      for (int c = 0; c < n; ++c) {
        const double v = std::fabs(pb[static_cast<std::size_t>(c) * laneWidth + static_cast<std::size_t>(w)]);
        largest = (v > largest) ? v : largest;
      }
      if (largest == 0.0) {
        if (b * laneWidth + static_cast<std::size_t>(w) < static_cast<std::size_t>(patterns)) allZeroSeen = true;
      } else if (scaling && largest < scaleThreshold) {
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
