#include "models/clenshawKernel.h"

namespace clenshawKernel {

namespace {

// Two or four cells as one vector of the path's registers (xmm or ymm):
// every operation on it acts lane by lane, exactly as on scalars. Tables
// and results are read and written through memcpy, which makes no
// assumption on their alignment (a vector type's own alignment is that of
// its width once a wider instruction set is enabled).
typedef double pair __attribute__((vector_size(16)));
typedef double quad __attribute__((vector_size(32)));

#define VANTREL_CLENSHAW_INLINE inline __attribute__((always_inline))

template <typename Vec>
VANTREL_CLENSHAW_INLINE void loadInto(Vec& v, const double* p) {
  __builtin_memcpy(&v, p, sizeof v);
}
template <typename Vec>
VANTREL_CLENSHAW_INLINE void storeFrom(double* p, const Vec& v) {
  __builtin_memcpy(p, &v, sizeof v);
}

// V vectors of cells (V lanes(Vec) cells from c and out on) through all m
// steps, the recurrence's d and dd in registers. A round takes two orders:
// the first writes the new d over dd, the second the next d over the
// first's dd, so the two names trade roles without a copy.
// The lanes of Vec's comparisons: all ones where true.
template <typename Vec>
using maskOf = decltype(Vec{} > 0.0);

template <typename Vec, int V>
VANTREL_CLENSHAW_INLINE void block(const double* c, std::size_t cells, int m, double y, double* out,
                                   maskOf<Vec>& outside) {
  constexpr std::size_t lanes = sizeof(Vec) / sizeof(double);
  const double y2 = 2.0 * y;
  // Order l of vector v at c + l * cells + lanes * v.
  Vec a[V];  // d
  Vec b[V];  // dd
  for (int v = 0; v < V; ++v) {
    a[v] = Vec{};
    b[v] = a[v];
  }
  int k = m;
  if (k % 2 == 1) {
    // One order alone, so that the rounds below come in pairs.
    const double* const ck = c + static_cast<std::size_t>(k) * cells;
    for (int v = 0; v < V; ++v) {
      Vec x;
      loadInto(x, ck + lanes * v);
      const Vec d = y2 * a[v] - b[v] + x;
      b[v] = a[v];
      a[v] = d;
    }
    --k;
  }
  for (; k >= 2; k -= 2) {
    const double* const ck = c + static_cast<std::size_t>(k) * cells;
    const double* const cl = ck - cells;
    for (int v = 0; v < V; ++v) {
      Vec x;
      loadInto(x, ck + lanes * v);
      b[v] = y2 * a[v] - b[v] + x;  // d of order k; dd is a
    }
    for (int v = 0; v < V; ++v) {
      Vec x;
      loadInto(x, cl + lanes * v);
      a[v] = y2 * b[v] - a[v] + x;  // d of order k - 1; dd is b
    }
  }
  for (int v = 0; v < V; ++v) {
    Vec c0;
    loadInto(c0, c + lanes * v);
    const Vec p = y * a[v] - b[v] + 0.5 * c0;
    outside |= (p > 1.0) | (p <= 0.0);
    storeFrom(out + lanes * v, p);
  }
}

// The last r < R vectors of the cells in one block of r.
template <typename Vec, int R>
VANTREL_CLENSHAW_INLINE void lastBlock(std::size_t r, const double* c, std::size_t cells, int m, double y, double* out,
                                       maskOf<Vec>& outside) {
  if constexpr (R > 1) {
    if (r == R - 1) {
      block<Vec, R - 1>(c, cells, m, y, out, outside);
    } else {
      lastBlock<Vec, R - 1>(r, c, cells, m, y, out, outside);
    }
  }
}

// Blocks of V vectors, then the remaining vectors together.
template <typename Vec, int V>
VANTREL_CLENSHAW_INLINE bool blocks(const double* byOrder, std::size_t cells, int m, double y, double* out) {
  constexpr std::size_t lanes = sizeof(Vec) / sizeof(double);
  static_assert(laneBlock % lanes == 0, "cells come in whole vectors");
  maskOf<Vec> outside = maskOf<Vec>{};
  std::size_t first = 0;
  for (; first + V * lanes <= cells; first += V * lanes)
    block<Vec, V>(byOrder + first, cells, m, y, out + first, outside);
  if (first < cells) lastBlock<Vec, V>((cells - first) / lanes, byOrder + first, cells, m, y, out + first, outside);
  bool any = false;
  for (std::size_t w = 0; w < lanes; ++w) any = any || outside[w] != 0;
  return any;
}

// The plain loop: each cell's recurrence on its own.
bool evaluateScalar(const double* byOrder, std::size_t cells, int m, double y, double* out) {
  const double y2 = 2.0 * y;
  bool outside = false;
  for (std::size_t c = 0; c < cells; ++c) {
    double d = 0.0;
    double dd = 0.0;
    for (int k = m; k >= 1; --k) {
      const double sv = d;
      d = y2 * d - dd + byOrder[static_cast<std::size_t>(k) * cells + c];
      dd = sv;
    }
    out[c] = y * d - dd + 0.5 * byOrder[c];
    outside = outside || out[c] > 1.0 || out[c] <= 0.0;
  }
  return outside;
}

// Block sizes as measured (bench/matrixBench.cpp): each of 6, 6 and 12
// vectors of d and dd; every pair of d and dd is a dependent chain of a
// multiply, a subtraction and an addition per order, so that many chains
// side by side hide the latency. The baseline and AVX2 paths use 12 of the
// 16 xmm or ymm registers for them. The AVX-512 path keeps four-lane
// vectors but uses AVX-512's 32 registers for 24 of them: eight-lane
// vectors measured slower on an AMD EPYC of family 1Ah (Zen 5), both with
// 8 and 12 vectors per block.
bool evaluateBaseline(const double* byOrder, std::size_t cells, int m, double y, double* out) {
  return blocks<pair, 6>(byOrder, cells, m, y, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VANTREL_CLENSHAW_WIDE 1
__attribute__((target("avx2"))) bool evaluateAvx2(const double* byOrder, std::size_t cells, int m, double y,
                                                  double* out) {
  return blocks<quad, 6>(byOrder, cells, m, y, out);
}

__attribute__((target("avx512f,avx512vl"))) bool evaluateAvx512(const double* byOrder, std::size_t cells, int m,
                                                                double y, double* out) {
  return blocks<quad, 12>(byOrder, cells, m, y, out);
}
#endif

}  // namespace

bool available(path p) {
  switch (p) {
    case path::scalar:
    case path::baseline: return true;
#ifdef VANTREL_CLENSHAW_WIDE
    case path::avx2: return __builtin_cpu_supports("avx2") != 0;
    case path::avx512: return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0;
#else
    default: return false;
#endif
  }
  return false;
}

path chosen() {
  static const path best = [] {
    __builtin_cpu_init();
    if (available(path::avx512)) return path::avx512;
    if (available(path::avx2)) return path::avx2;
    return path::baseline;
  }();
  return best;
}

bool evaluate(path p, const double* byOrder, std::size_t cells, int m, double y, double* out) {
  switch (p) {
    case path::scalar: return evaluateScalar(byOrder, cells, m, y, out);
    case path::baseline: return evaluateBaseline(byOrder, cells, m, y, out);
#ifdef VANTREL_CLENSHAW_WIDE
    case path::avx2: return evaluateAvx2(byOrder, cells, m, y, out);
    case path::avx512: return evaluateAvx512(byOrder, cells, m, y, out);
#else
    default: return evaluateBaseline(byOrder, cells, m, y, out);
#endif
  }
  return evaluateScalar(byOrder, cells, m, y, out);
}

bool evaluate(const double* byOrder, std::size_t cells, int m, double y, double* out) {
  return evaluate(chosen(), byOrder, cells, m, y, out);
}

}  // namespace clenshawKernel
