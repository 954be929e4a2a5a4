#include "likelihood/pruningKernel.h"

#include <cmath>

namespace pruningKernel {

namespace {

constexpr double scaleThreshold = 0x1p-256;
constexpr double scaleFactor = 0x1p256;
static_assert(scaleExponent == 256, "the threshold and the factor are 2^-256 and 2^256");

// parentBlock(c, w) *= sum_k matrix[c][k] * sonBlock(k, w) for one block.
inline void multiplyInner(int n, const double* matrix, const double* sonBlock, double* parentBlock) {
  for (int c = 0; c < n; ++c) {
    const double* row = matrix + static_cast<std::size_t>(c) * static_cast<std::size_t>(n);
    double acc[laneWidth];
    for (int w = 0; w < laneWidth; ++w) acc[w] = 0.0;
    for (int k = 0; k < n; ++k) {
      const double pck = row[k];
      const double* x = sonBlock + static_cast<std::size_t>(k) * laneWidth;
      for (int w = 0; w < laneWidth; ++w) acc[w] += pck * x[w];
    }
    double* out = parentBlock + static_cast<std::size_t>(c) * laneWidth;
    for (int w = 0; w < laneWidth; ++w) out[w] *= acc[w];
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
    for (std::size_t c = 0; c < ns; ++c) {
      const double* row = matrix + c * ns;
      double sum = 0.0;
      for (std::size_t k = 0; k < ns; ++k) sum += row[k] * rel[k];
      out[code * ns + c] = sum;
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
