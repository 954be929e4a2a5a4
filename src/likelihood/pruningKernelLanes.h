#ifndef VANTREL_LIKELIHOOD_PRUNINGKERNELLANES_H
#define VANTREL_LIKELIHOOD_PRUNINGKERNELLANES_H

// The body of pruningKernel::updatePartials, written once over a vector type
// V of W doubles (W = 4 or 8) and compiled once per instruction set: each of
// pruningKernelSse2.cpp, pruningKernelAvx2.cpp and pruningKernelAvx512.cpp
// includes it with its own compiler flags. Everything here has internal
// linkage (an unnamed namespace, no calls into inline functions of other
// headers), so no function compiled for a wider instruction set can stand in
// for one of another file at link time.
//
// Every vector operation acts lane by lane exactly as on scalars: a multiply
// and a separate add (never fused), a comparison, a selection. The lanes of
// a block, state after state, are laneWidth / W vectors.

#include "likelihood/pruningKernel.h"

#include <type_traits>

namespace pruningKernel {
namespace {

constexpr double scaleThreshold = 0x1p-256;
constexpr double scaleFactor = 0x1p256;
static_assert(scaleExponent == 256, "the threshold and the factor are 2^-256 and 2^256");

#define VANTREL_KERNEL_INLINE inline __attribute__((always_inline))

template <typename V>
struct lanes {
  static constexpr int width = static_cast<int>(sizeof(V) / sizeof(double));
  static constexpr int perState = laneWidth / width;  // vectors per state of a block
  using mask = decltype(V{} < V{});
};

// Loads and stores of W doubles at any address (the buffers the engine
// allocates are 64-byte aligned, tables and test buffers need not be). A
// vector type taken as a template argument has its natural alignment, so
// every access goes through these.
template <typename V>
VANTREL_KERNEL_INLINE V load(const double* p) {
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
template <typename V>
VANTREL_KERNEL_INLINE void store(double* p, V v) {
  __builtin_memcpy(p, &v, sizeof v);
}

// A store of W doubles at a W * 8-byte boundary that does not bring the
// line into the cache.
template <typename V>
VANTREL_KERNEL_INLINE void streamStore(double* p, V v) {
  if constexpr (sizeof(V) == 16) {
    __builtin_ia32_movntpd(p, v);
  } else if constexpr (sizeof(V) == 32) {
    __builtin_ia32_movntpd256(p, v);
  } else {
    static_assert(sizeof(V) == 64, "two, four or eight lanes per vector");
    __builtin_ia32_movntpd512(p, v);
  }
}

// pruningKernel::tipColumnStride, written again here: an inline function of
// another header could be compiled with this file's instruction set and
// stand in for the other files' copies.
VANTREL_KERNEL_INLINE std::size_t columnStride(int codes) {
  return codes <= 8 ? 8 : codes <= 16 ? 16 : static_cast<std::size_t>((codes + 7) / 8 * 8);
}

// |v| by clearing the sign bit, which is what fabs does.
template <typename V>
VANTREL_KERNEL_INLINE V magnitude(V v) {
  using M = typename lanes<V>::mask;
  M noSign = M{} + 0x7fffffffffffffffLL;
  return reinterpret_cast<V>(reinterpret_cast<M>(v) & noSign);
}

// (a > b) ? a : b lane by lane, in one instruction: what MAXPD gives (its
// second operand when either is a NaN).
template <typename V>
VANTREL_KERNEL_INLINE V greater(V a, V b) {
  if constexpr (sizeof(V) == 16) {
    return __builtin_ia32_maxpd(a, b);
  } else if constexpr (sizeof(V) == 32) {
    return __builtin_ia32_maxpd256(a, b);
  } else {
    static_assert(sizeof(V) == 64, "two, four or eight lanes per vector");
    return __builtin_ia32_maxpd512_mask(a, b, b, static_cast<unsigned char>(0xff), 4);
  }
}

// largest = max(largest, |v|) lane by lane; a NaN never wins.
template <typename V>
VANTREL_KERNEL_INLINE void track(V v, V& largest) {
  largest = greater(magnitude(v), largest);
}

// out = v (first son) or out * v; on the last son, the result's magnitude
// goes into the lanes' largest values while it is still in a register.
template <typename V>
VANTREL_KERNEL_INLINE void multiplyOrStore(double* out, V v, bool first, bool last, V& largest) {
  const V r = first ? v : load<V>(out) * v;
  store(out, r);
  if (last) track(r, largest);
}

// For C states c at a time and B consecutive blocks (stride doubles apart):
// sum_k matrix[c][k] * sonBlock(k, w), from 0 in increasing k, then
// parentBlock(c, w) *= that sum (or = the sum for the first son, which is
// the same number: the product starts from 1 and 1 * x is exactly x). Each
// son vector is loaded once for the C states, each broadcast matrix entry
// serves the B blocks, and the accumulators stay in registers.
template <typename V, int C, int B>
VANTREL_KERNEL_INLINE void sumStates(std::size_t ns, const double* rows, const double* son, std::size_t stride,
                                     double* out, bool first, bool last, V* largest) {
  constexpr int P = lanes<V>::perState;
  constexpr std::size_t W = lanes<V>::width;
  V a[B][P * C];
  for (int b = 0; b < B; ++b) {
    for (int j = 0; j < P * C; ++j) a[b][j] = V{};
  }
  for (std::size_t k = 0; k < ns; ++k) {
    V x[B][P];
    for (int b = 0; b < B; ++b) {
      for (int v = 0; v < P; ++v)
        x[b][v] = load<V>(son + static_cast<std::size_t>(b) * stride + (P * k + static_cast<std::size_t>(v)) * W);
    }
    for (int j = 0; j < C; ++j) {
      const double p = rows[static_cast<std::size_t>(j) * ns + k];
      for (int b = 0; b < B; ++b) {
        for (int v = 0; v < P; ++v) a[b][P * j + v] += p * x[b][v];
      }
    }
  }
  for (int b = 0; b < B; ++b) {
    for (int j = 0; j < C; ++j) {
      for (int v = 0; v < P; ++v)
        multiplyOrStore(out + static_cast<std::size_t>(b) * stride + static_cast<std::size_t>(P * j + v) * W,
                        a[b][P * j + v], first, last, largest[b * P + v]);
    }
  }
}

// The same sums for C states from state c on and B blocks, each finished
// by finish(block, state, sum) while it is in a register.
template <typename V, int C, int B, typename Finish>
VANTREL_KERNEL_INLINE void sumStatesThen(std::size_t c, std::size_t ns, const double* rows, const double* son,
                                         std::size_t stride, Finish& finish) {
  static_assert(lanes<V>::perState == 1, "one vector per state");
  constexpr std::size_t W = lanes<V>::width;
  V a[B][C];
  for (int b = 0; b < B; ++b) {
    for (int j = 0; j < C; ++j) a[b][j] = V{};
  }
  for (std::size_t k = 0; k < ns; ++k) {
    V x[B];
    for (int b = 0; b < B; ++b) x[b] = load<V>(son + static_cast<std::size_t>(b) * stride + k * W);
    for (int j = 0; j < C; ++j) {
      const double p = rows[static_cast<std::size_t>(j) * ns + k];
      for (int b = 0; b < B; ++b) a[b][j] += p * x[b];
    }
  }
  for (int j = 0; j < C; ++j) {
    for (int b = 0; b < B; ++b) finish(b, c + static_cast<std::size_t>(j), a[b][j]);
  }
}

template <typename V, int C, int B, typename Finish>
VANTREL_KERNEL_INLINE void sumLastStatesThen(std::size_t r, std::size_t c, std::size_t ns, const double* rows,
                                             const double* son, std::size_t stride, Finish& finish) {
  if (r == C) {
    sumStatesThen<V, C, B>(c, ns, rows, son, stride, finish);
  } else if constexpr (C > 1) {
    sumLastStatesThen<V, C - 1, B>(r, c, ns, rows, son, stride, finish);
  }
}

// Every state's sums of an inner son over B blocks, G states at a time,
// each finished by finish(block, state, sum).
template <typename V, int G, int B, typename Finish>
VANTREL_KERNEL_INLINE void sumAllStates(int n, const double* matrix, const double* sonBlock, Finish& finish) {
  const std::size_t ns = static_cast<std::size_t>(n);
  const std::size_t stride = ns * laneWidth;
  std::size_t c = 0;
  for (; c + G <= ns; c += G) sumStatesThen<V, G, B>(c, ns, matrix + c * ns, sonBlock, stride, finish);
  if (c < ns) sumLastStatesThen<V, G - 1, B>(ns - c, c, ns, matrix + c * ns, sonBlock, stride, finish);
}

// The last r < C states of the blocks, r at a time.
template <typename V, int C, int B>
VANTREL_KERNEL_INLINE void sumLastStates(std::size_t r, std::size_t ns, const double* rows, const double* son,
                                         std::size_t stride, double* out, bool first, bool last, V* largest) {
  if (r == C) {
    sumStates<V, C, B>(ns, rows, son, stride, out, first, last, largest);
  } else if constexpr (C > 1) {
    sumLastStates<V, C - 1, B>(r, ns, rows, son, stride, out, first, last, largest);
  }
}

// parentBlock(c, w) *= sum_k matrix[c][k] * sonBlock(k, w) for B consecutive
// blocks, G states of the father per pass over the son blocks.
template <typename V, int G, int B>
VANTREL_KERNEL_INLINE void multiplyInner(int n, const double* matrix, const double* sonBlock, double* parentBlock,
                                         bool first, bool last, V* largest) {
  const std::size_t ns = static_cast<std::size_t>(n);
  const std::size_t stride = ns * laneWidth;
  std::size_t c = 0;
  for (; c + G <= ns; c += G)
    sumStates<V, G, B>(ns, matrix + c * ns, sonBlock, stride, parentBlock + c * laneWidth, first, last, largest);
  if (c < ns)
    sumLastStates<V, G - 1, B>(ns - c, ns, matrix + c * ns, sonBlock, stride, parentBlock + c * laneWidth, first, last,
                               largest);
}

// Four lanes: {r[0][c], r[1][c], r[2][c], r[3][c]} and the same for state
// c + 1: one pair load per lane and two interleaves, instead of eight single
// loads.
typedef double pairOfStates __attribute__((vector_size(16)));
typedef double quadOfStates __attribute__((vector_size(32)));

template <typename V>
VANTREL_KERNEL_INLINE void tipStatePair(const double* const* r, std::size_t c, V& s0, V& s1) {
  const pairOfStates a0 = load<pairOfStates>(r[0] + c);
  const pairOfStates a1 = load<pairOfStates>(r[1] + c);
  const pairOfStates a2 = load<pairOfStates>(r[2] + c);
  const pairOfStates a3 = load<pairOfStates>(r[3] + c);
  const V x = __builtin_shufflevector(a0, a2, 0, 1, 2, 3);  // r0[c] r0[c+1] r2[c] r2[c+1]
  const V y = __builtin_shufflevector(a1, a3, 0, 1, 2, 3);  // r1[c] r1[c+1] r3[c] r3[c+1]
  s0 = __builtin_shufflevector(x, y, 0, 4, 2, 6);
  s1 = __builtin_shufflevector(x, y, 1, 5, 3, 7);
}

// Eight lanes, eight states c .. c + 7: the 8 x 8 transpose of the rows'
// entries (one load per lane, three rounds of interleaves).
template <typename V>
VANTREL_KERNEL_INLINE void tipStates8(const double* const* r, std::size_t c, V* s) {
  V x[8];
  for (int w = 0; w < 8; ++w) x[w] = load<V>(r[w] + c);
  V t[8];
  for (int w = 0; w < 8; w += 2) {
    t[w] = __builtin_shufflevector(x[w], x[w + 1], 0, 8, 2, 10, 4, 12, 6, 14);
    t[w + 1] = __builtin_shufflevector(x[w], x[w + 1], 1, 9, 3, 11, 5, 13, 7, 15);
  }
  // t[0]: r0[c] r1[c] r0[c+2] r1[c+2] ...; t[1]: the same for c + 1, c + 3, ...
  V u[8];
  for (int h = 0; h < 8; h += 4) {
    u[h] = __builtin_shufflevector(t[h], t[h + 2], 0, 1, 8, 9, 4, 5, 12, 13);            // states 0, 4
    u[h + 1] = __builtin_shufflevector(t[h], t[h + 2], 2, 3, 10, 11, 6, 7, 14, 15);      // states 2, 6
    u[h + 2] = __builtin_shufflevector(t[h + 1], t[h + 3], 0, 1, 8, 9, 4, 5, 12, 13);    // 1, 5
    u[h + 3] = __builtin_shufflevector(t[h + 1], t[h + 3], 2, 3, 10, 11, 6, 7, 14, 15);  // 3, 7
  }
  s[0] = __builtin_shufflevector(u[0], u[4], 0, 1, 2, 3, 8, 9, 10, 11);
  s[4] = __builtin_shufflevector(u[0], u[4], 4, 5, 6, 7, 12, 13, 14, 15);
  s[2] = __builtin_shufflevector(u[1], u[5], 0, 1, 2, 3, 8, 9, 10, 11);
  s[6] = __builtin_shufflevector(u[1], u[5], 4, 5, 6, 7, 12, 13, 14, 15);
  s[1] = __builtin_shufflevector(u[2], u[6], 0, 1, 2, 3, 8, 9, 10, 11);
  s[5] = __builtin_shufflevector(u[2], u[6], 4, 5, 6, 7, 12, 13, 14, 15);
  s[3] = __builtin_shufflevector(u[3], u[7], 0, 1, 2, 3, 8, 9, 10, 11);
  s[7] = __builtin_shufflevector(u[3], u[7], 4, 5, 6, 7, 12, 13, 14, 15);
}

// Eight lanes, four states c .. c + 3: rows w and w + 4 side by side, then a
// 4 x 4 transpose in each half.
template <typename V>
VANTREL_KERNEL_INLINE void tipStates4(const double* const* r, std::size_t c, V* s) {
  V x[4];
  for (int w = 0; w < 4; ++w) {
    const quadOfStates lo = load<quadOfStates>(r[w] + c);
    const quadOfStates hi = load<quadOfStates>(r[w + 4] + c);
    x[w] = __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
  }
  const V t0 = __builtin_shufflevector(x[0], x[1], 0, 8, 2, 10, 4, 12, 6, 14);
  const V t1 = __builtin_shufflevector(x[0], x[1], 1, 9, 3, 11, 5, 13, 7, 15);
  const V t2 = __builtin_shufflevector(x[2], x[3], 0, 8, 2, 10, 4, 12, 6, 14);
  const V t3 = __builtin_shufflevector(x[2], x[3], 1, 9, 3, 11, 5, 13, 7, 15);
  s[0] = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
  s[2] = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
  s[1] = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
  s[3] = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
}

// Eight lanes, the table's columns at hand (at most 32 codes): lane w of
// state c is columns[c][code(w)], picked from the column's first 8 codes
// (one permute), first 16 (one permute of two vectors) or, for codes 16 to
// 31, from the next 16.
template <typename V, std::size_t stride>
VANTREL_KERNEL_INLINE void multiplyTipColumns(int n, const int* codes, const double* columns, double* out, bool first,
                                              bool last, V* largest) {
  using M = typename lanes<V>::mask;
  const M index = {codes[0], codes[1], codes[2], codes[3], codes[4], codes[5], codes[6], codes[7]};
  const std::size_t ns = static_cast<std::size_t>(n);
  if constexpr (stride == 8) {
    for (std::size_t c = 0; c < ns; ++c)
      multiplyOrStore(out + c * 8, V(__builtin_shuffle(load<V>(columns + c * stride), index)), first, last, largest[0]);
  } else if constexpr (stride == 16) {
    for (std::size_t c = 0; c < ns; ++c) {
      const double* col = columns + c * stride;
      multiplyOrStore(out + c * 8, V(__builtin_shuffle(load<V>(col), load<V>(col + 8), index)), first, last,
                      largest[0]);
    }
  } else {
    const M high = index > 15;
    for (std::size_t c = 0; c < ns; ++c) {
      const double* col = columns + c * stride;
      const V lo = __builtin_shuffle(load<V>(col), load<V>(col + 8), index);
      const V hi = __builtin_shuffle(load<V>(col + 16), load<V>(col + 24), index);
      multiplyOrStore(out + c * 8, high ? hi : lo, first, last, largest[0]);
    }
  }
}

// parentBlock(c, w) *= tipSums[code(w)][c] (or = for the first son).
template <typename V>
VANTREL_KERNEL_INLINE void multiplyTip(int n, const int* codes, const son& sn, double* parentBlock, bool first,
                                       bool last, V* largest) {
  constexpr int W = lanes<V>::width;
  if (sn.tipColumns != nullptr && (W == 8 || sn.tipSums == nullptr)) {
    if constexpr (W == 8) {
      switch (columnStride(sn.tipCodeCount)) {
        case 8: multiplyTipColumns<V, 8>(n, codes, sn.tipColumns, parentBlock, first, last, largest); break;
        case 16: multiplyTipColumns<V, 16>(n, codes, sn.tipColumns, parentBlock, first, last, largest); break;
        case 24: multiplyTipColumns<V, 24>(n, codes, sn.tipColumns, parentBlock, first, last, largest); break;
        default: multiplyTipColumns<V, 32>(n, codes, sn.tipColumns, parentBlock, first, last, largest); break;
      }
    } else {
      // Fewer lanes: each lane's value read from its column.
      const std::size_t stride = columnStride(sn.tipCodeCount);
      for (std::size_t c = 0; c < static_cast<std::size_t>(n); ++c) {
        const double* col = sn.tipColumns + c * stride;
        for (int v = 0; v < lanes<V>::perState; ++v) {
          V x;
          for (int w = 0; w < W; ++w) x[w] = col[codes[v * W + w]];
          multiplyOrStore(parentBlock + c * 8 + static_cast<std::size_t>(v * W), x, first, last, largest[v]);
        }
      }
    }
    return;
  }
  const double* sums = sn.tipSums;
  const std::size_t ns = static_cast<std::size_t>(n);
  const double* r[laneWidth];
  for (int w = 0; w < laneWidth; ++w) r[w] = sums + static_cast<std::size_t>(codes[w]) * ns;
  double* out = parentBlock;
  std::size_t c = 0;
  if constexpr (lanes<V>::width == 2) {
    // {r[w][c], r[w + 1][c]} and the same for c + 1 from two pair loads.
    for (; c + 2 <= ns; c += 2) {
      for (int w = 0; w < laneWidth; w += 2) {
        const V a0 = load<V>(r[w] + c);
        const V a1 = load<V>(r[w + 1] + c);
        multiplyOrStore(out + 8 * c + w, V(__builtin_shufflevector(a0, a1, 0, 2)), first, last, largest[w / 2]);
        multiplyOrStore(out + 8 * c + 8 + w, V(__builtin_shufflevector(a0, a1, 1, 3)), first, last, largest[w / 2]);
      }
    }
    if (c < ns) {
      for (int w = 0; w < laneWidth; w += 2)
        multiplyOrStore(out + 8 * c + w, V{r[w][c], r[w + 1][c]}, first, last, largest[w / 2]);
    }
  } else if constexpr (lanes<V>::width == 4) {
    for (; c + 2 <= ns; c += 2) {
      V lo0, lo1, hi0, hi1;
      tipStatePair(r, c, lo0, lo1);
      tipStatePair(r + 4, c, hi0, hi1);
      multiplyOrStore(out + 8 * c, lo0, first, last, largest[0]);
      multiplyOrStore(out + 8 * c + 4, hi0, first, last, largest[1]);
      multiplyOrStore(out + 8 * c + 8, lo1, first, last, largest[0]);
      multiplyOrStore(out + 8 * c + 12, hi1, first, last, largest[1]);
    }
    if (c < ns) {
      multiplyOrStore(out + 8 * c, V{r[0][c], r[1][c], r[2][c], r[3][c]}, first, last, largest[0]);
      multiplyOrStore(out + 8 * c + 4, V{r[4][c], r[5][c], r[6][c], r[7][c]}, first, last, largest[1]);
    }
  } else {
    static_assert(lanes<V>::width == 8, "two, four or eight lanes per vector");
    V s[8];
    for (; c + 8 <= ns; c += 8) {
      tipStates8(r, c, s);
      for (int j = 0; j < 8; ++j)
        multiplyOrStore(out + (c + static_cast<std::size_t>(j)) * 8, s[j], first, last, largest[0]);
    }
    if (c + 4 <= ns) {
      tipStates4(r, c, s);
      for (int j = 0; j < 4; ++j)
        multiplyOrStore(out + (c + static_cast<std::size_t>(j)) * 8, s[j], first, last, largest[0]);
      c += 4;
    }
    for (; c < ns; ++c) {
      const V v = {r[0][c], r[1][c], r[2][c], r[3][c], r[4][c], r[5][c], r[6][c], r[7][c]};
      multiplyOrStore(out + c * 8, v, first, last, largest[0]);
    }
  }
}

// Eight indices as the AVX-512 builtins take them.
typedef long long eightIndices __attribute__((vector_size(64)));

// Eight lanes: a tip's values over B blocks, state by state, from its table
// by columns (see multiplyTipColumns) of `stride` doubles per column (8,
// 16, 24 or 32; a table of at most 16 codes is read 16 doubles at a time,
// which tipColumnsSize pads for). at(c) holds state c's column in
// registers, which every block's pick then shares (a pick that read the
// column itself would read it again after each store: a store to the
// father's values could alias it). pick(b, column) is, in lane w, the
// column's entry for the code of block b's lane w: one permute of the
// first 16 codes, and for codes above 15 a second permute, of the next 8
// codes merged into those lanes by a mask (24), or of the next 16 and a
// selection (32).
template <typename V, int B, std::size_t stride>
struct tipPicker {
  using M = typename lanes<V>::mask;
  // Eight lanes' bits, as a type that depends on V: a call of an AVX-512
  // builtin with an argument of it is looked up only when instantiated,
  // and those builtins are declared only where AVX-512 is enabled.
  using laneBits = std::conditional_t<sizeof(V) == 64, unsigned char, void>;
  static_assert(stride == 8 || stride == 16 || stride == 24 || stride == 32, "8, 16, 24 or 32 doubles per column");
  struct column {
    V lo0, lo1, hi0, hi1;
  };
  const double* columns;
  M index[B];
  M high[B];
  unsigned char highBits[B];
  VANTREL_KERNEL_INLINE tipPicker(const son& sn, std::size_t b0) : columns(sn.tipColumns) {
    for (int b = 0; b < B; ++b) {
      const int* codes = sn.tipCodes + (b0 + static_cast<std::size_t>(b)) * laneWidth;
      index[b] = M{codes[0], codes[1], codes[2], codes[3], codes[4], codes[5], codes[6], codes[7]};
      if constexpr (stride == 32) high[b] = index[b] > 15;
      if constexpr (stride == 24) {
        // The lanes' bits of index > 15 in one comparison (predicate 6:
        // not less or equal).
        highBits[b] = __builtin_ia32_cmpq512_mask(reinterpret_cast<eightIndices>(index[b]), eightIndices{} + 15, 6,
                                                  laneBits{0xff});
      }
    }
  }
  VANTREL_KERNEL_INLINE column at(std::size_t c) const {
    const double* col = columns + c * stride;
    column k{load<V>(col), load<V>(col + 8), V{}, V{}};
    if constexpr (stride > 16) k.hi0 = load<V>(col + 16);
    if constexpr (stride > 24) k.hi1 = load<V>(col + 24);
    return k;
  }
  VANTREL_KERNEL_INLINE V pick(int b, const column& k) const {
    const V lo = __builtin_shuffle(k.lo0, k.lo1, index[b]);
    if constexpr (stride <= 16) {
      return lo;
    } else if constexpr (stride == 24) {
      // Lanes of codes 16 to 23 take hi0[code - 16] (the permute reads the
      // index's low three bits), the others keep lo.
      return __builtin_ia32_permvardf512_mask(k.hi0, reinterpret_cast<eightIndices>(index[b]), lo, highBits[b]);
    } else {
      const V hi = __builtin_shuffle(k.hi0, k.hi1, index[b]);
      return high[b] ? hi : lo;
    }
  }
};

// State c of block b of the father's blocks from pb on.
template <typename V>
VANTREL_KERNEL_INLINE double* stateOf(double* pb, std::size_t blockStride, int b, std::size_t c) {
  return pb + static_cast<std::size_t>(b) * blockStride + c * lanes<V>::width;
}

// Two inner sons: the first son's sums stored, then multiplied by the
// second's.
template <typename V, int G, int B>
VANTREL_KERNEL_INLINE void twoInner(int n, const son& s0, const son& s1, std::size_t b0, double* pb,
                                    std::size_t blockStride, V* largest) {
  auto first = [&](int b, std::size_t c, V v) { store(stateOf<V>(pb, blockStride, b, c), v); };
  auto second = [&](int b, std::size_t c, V v) {
    double* to = stateOf<V>(pb, blockStride, b, c);
    const V r = load<V>(to) * v;
    store(to, r);
    track(r, largest[b]);
  };
  // The second pass keeps the blocks' largest magnitudes in registers too:
  // one state fewer at a time leaves room for them.
  sumAllStates<V, G, B>(n, s0.matrix, s0.partials + b0 * blockStride, first);
  sumAllStates<V, G - 1, B>(n, s1.matrix, s1.partials + b0 * blockStride, second);
}

// An inner son and a tip: the sums stored, then multiplied by the tip's
// values (picking them while the sums are in registers would hold the
// tip's codes there too, and the sums no longer fit).
template <typename V, int G, int B, std::size_t stride>
VANTREL_KERNEL_INLINE void innerAndTip(int n, const son& inner, const son& tip, std::size_t b0, double* pb,
                                       std::size_t blockStride, V* largest) {
  auto first = [&](int b, std::size_t c, V v) { store(stateOf<V>(pb, blockStride, b, c), v); };
  sumAllStates<V, G, B>(n, inner.matrix, inner.partials + b0 * blockStride, first);
  const tipPicker<V, B, stride> t(tip, b0);
  for (std::size_t c = 0; c < static_cast<std::size_t>(n); ++c) {
    const auto k = t.at(c);
    for (int b = 0; b < B; ++b) {
      double* to = stateOf<V>(pb, blockStride, b, c);
      const V r = load<V>(to) * t.pick(b, k);
      store(to, r);
      track(r, largest[b]);
    }
  }
}

// Two tips (tables of the same width): the product of their values.
template <typename V, int B, std::size_t stride>
VANTREL_KERNEL_INLINE void twoTips(int n, const son& s0, const son& s1, std::size_t b0, double* pb,
                                   std::size_t blockStride, V* largest) {
  const tipPicker<V, B, stride> t0(s0, b0);
  const tipPicker<V, B, stride> t1(s1, b0);
  for (std::size_t c = 0; c < static_cast<std::size_t>(n); ++c) {
    const auto k0 = t0.at(c);
    const auto k1 = t1.at(c);
    for (int b = 0; b < B; ++b) {
      const V r = t0.pick(b, k0) * t1.pick(b, k1);
      store(stateOf<V>(pb, blockStride, b, c), r);
      track(r, largest[b]);
    }
  }
}

// Whether updateTwoSons takes the node: eight lanes, two sons, tips by
// columns (two tips with tables of the same width, as the tips of one
// alignment have).
template <typename V>
VANTREL_KERNEL_INLINE bool twoSonsTaken(const son* sons, int sonCount) {
  if constexpr (lanes<V>::width != laneWidth) {
    return false;
  } else {
    if (sonCount != 2) return false;
    for (int s = 0; s < 2; ++s) {
      if (sons[s].partials == nullptr && sons[s].tipColumns == nullptr) return false;
    }
    return sons[0].partials != nullptr || sons[1].partials != nullptr ||
           columnStride(sons[0].tipCodeCount) == columnStride(sons[1].tipCodeCount);
  }
}

// Eight lanes, a node of two sons over B blocks (from block b0 on; the
// father's from pb, blockStride doubles apart): father = son0 * son1, which
// is the product from 1 (1 * x is x), the two factors in either order (they
// commute); each value's magnitude goes into its block's largest while it
// is in a register.
template <typename V, int G, int B>
VANTREL_KERNEL_INLINE void updateTwoSons(int n, const son* sons, std::size_t b0, double* pb, int* scale, V* largest) {
  const std::size_t blockStride = static_cast<std::size_t>(n) * laneWidth;
  const son& s0 = sons[0];
  const son& s1 = sons[1];
  for (int w = 0; w < B * laneWidth; ++w) scale[w] = 0;
  for (int s = 0; s < 2; ++s) {
    if (sons[s].partials == nullptr) continue;
    const int* sonScale = sons[s].scale + b0 * laneWidth;
    for (int w = 0; w < B * laneWidth; ++w) scale[w] += sonScale[w];
  }
  if (s0.partials != nullptr && s1.partials != nullptr) {
    twoInner<V, G, B>(n, s0, s1, b0, pb, blockStride, largest);
  } else if (s0.partials != nullptr || s1.partials != nullptr) {
    const son& inner = s0.partials != nullptr ? s0 : s1;
    const son& tip = s0.partials != nullptr ? s1 : s0;
    switch (columnStride(tip.tipCodeCount)) {
      case 8: innerAndTip<V, G, B, 8>(n, inner, tip, b0, pb, blockStride, largest); break;
      case 16: innerAndTip<V, G, B, 16>(n, inner, tip, b0, pb, blockStride, largest); break;
      case 24: innerAndTip<V, G, B, 24>(n, inner, tip, b0, pb, blockStride, largest); break;
      default: innerAndTip<V, G, B, 32>(n, inner, tip, b0, pb, blockStride, largest); break;
    }
  } else {
    switch (columnStride(s0.tipCodeCount)) {
      case 8: twoTips<V, B, 8>(n, s0, s1, b0, pb, blockStride, largest); break;
      case 16: twoTips<V, B, 16>(n, s0, s1, b0, pb, blockStride, largest); break;
      case 24: twoTips<V, B, 24>(n, s0, s1, b0, pb, blockStride, largest); break;
      default: twoTips<V, B, 32>(n, s0, s1, b0, pb, blockStride, largest); break;
    }
  }
}

// The sons of B consecutive blocks from block b0 on, then their scaling.
// Never inlined into its callers, so that only one of its instances'
// frames is on the stack at a time (without optimisation, and under
// AddressSanitizer, each takes tens of KiB).
template <typename V, int G, int B>
__attribute__((noinline)) bool updateBlocks(std::size_t b0, int n, int patterns, const son* sons, int sonCount,
                                            bool scaling, double lowest, double* parent, int* parentScale,
                                            const copyTarget& copy) {
  constexpr int P = lanes<V>::perState;
  constexpr int W = lanes<V>::width;
  const std::size_t blockStride = static_cast<std::size_t>(n) * laneWidth;
  double* pb = parent + b0 * blockStride;
  int* scale = parentScale + b0 * laneWidth;
  V largest[B * P];
  for (int v = 0; v < B * P; ++v) largest[v] = V{};
  const bool twoSons = twoSonsTaken<V>(sons, sonCount);
  if (twoSons) {
    if constexpr (P == 1) {
      // Twenty states (proteins) as a constant: every offset within the
      // blocks is then fixed, which leaves the registers to the sums.
      if (n == 20) {
        updateTwoSons<V, G, B>(20, sons, b0, pb, scale, largest);
      } else {
        updateTwoSons<V, G, B>(n, sons, b0, pb, scale, largest);
      }
    }
  } else {
    for (int w = 0; w < B * laneWidth; ++w) scale[w] = 0;
  }
  if (!twoSons && sonCount == 0) {
    for (std::size_t i = 0; i < B * blockStride; ++i) pb[i] = 1.0;
    for (std::size_t i = 0; i < B * blockStride / W; ++i)
      track(load<V>(pb + i * W), largest[i / (blockStride / W) * P + i % P]);
  }
  for (int s = 0; !twoSons && s < sonCount; ++s) {
    const son& sn = sons[s];
    const bool first = s == 0;
    const bool last = s == sonCount - 1;
    if (sn.partials != nullptr) {
      multiplyInner<V, G, B>(n, sn.matrix, sn.partials + b0 * blockStride, pb, first, last, largest);
      const int* sonScale = sn.scale + b0 * laneWidth;
      for (int w = 0; w < B * laneWidth; ++w) scale[w] += sonScale[w];
    } else {
      for (int b = 0; b < B; ++b)
        multiplyTip<V>(n, sn.tipCodes + (b0 + static_cast<std::size_t>(b)) * laneWidth, sn,
                       pb + static_cast<std::size_t>(b) * blockStride, first, last, largest + b * P);
    }
  }
  // A lane needs a look when its largest magnitude is below `lowest`.
  typename lanes<V>::mask below = largest[0] < lowest;
  for (int v = 1; v < B * P; ++v) below |= largest[v] < lowest;
  long long any = 0;
  for (int w = 0; w < W; ++w) any |= below[w];
  bool allZeroSeen = false;
  for (int w = 0; any != 0 && w < B * laneWidth; ++w) {
    const double m = largest[w / W][w % W];
    const std::size_t block = static_cast<std::size_t>(w / laneWidth);
    const std::size_t lane = static_cast<std::size_t>(w % laneWidth);
    if (m == 0.0) {
      if ((b0 + block) * laneWidth + lane < static_cast<std::size_t>(patterns)) allZeroSeen = true;
    } else if (scaling && m < scaleThreshold) {
      double* values = pb + block * blockStride + lane;
      for (int c = 0; c < n; ++c) values[static_cast<std::size_t>(c) * laneWidth] *= scaleFactor;
      scale[w] += 1;
    }
  }
  if (copy.values != nullptr) {
    double* to = copy.values + b0 * blockStride;
    for (std::size_t i = 0; i < B * blockStride; i += W) streamStore(to + i, load<V>(pb + i));
    int* toScale = copy.scales + b0 * laneWidth;
    for (int w = 0; w < B * laneWidth; ++w) toScale[w] = scale[w];
  }
  return allZeroSeen;
}

// The last r blocks from block b0 on (0 < r <= B), all together.
template <typename V, int G, int B>
bool updateLastBlocks(std::size_t b0, std::size_t r, int n, int patterns, const son* sons, int sonCount, bool scaling,
                      double lowest, double* parent, int* parentScale, const copyTarget& copy) {
  if (r == B) return updateBlocks<V, G, B>(b0, n, patterns, sons, sonCount, scaling, lowest, parent, parentScale, copy);
  if constexpr (B > 1) {
    return updateLastBlocks<V, G, B - 1>(b0, r, n, patterns, sons, sonCount, scaling, lowest, parent, parentScale,
                                         copy);
  }
  return false;
}

// The whole update of pruningKernel::updatePartials: G states of the father
// per pass over an inner son's blocks, B blocks at a time (the last r < B
// blocks r at a time).
template <typename V, int G, int B>
bool updateAllBlocks(int n, int patterns, const son* sons, int sonCount, bool scaling, double* parent, int* parentScale,
                     const copyTarget& copy) {
  const std::size_t blocks = static_cast<std::size_t>((patterns + laneWidth - 1) / laneWidth);
  // 0x1p-1074 is the least positive double, so "below it" is "zero" for a
  // magnitude.
  const double lowest = scaling ? scaleThreshold : 0x1p-1074;
  bool allZeroSeen = false;
  std::size_t b = 0;
  for (; b + B <= blocks; b += B) {
    if (updateBlocks<V, G, B>(b, n, patterns, sons, sonCount, scaling, lowest, parent, parentScale, copy))
      allZeroSeen = true;
  }
  if constexpr (B > 1) {
    if (b < blocks && updateLastBlocks<V, G, B - 1>(b, blocks - b, n, patterns, sons, sonCount, scaling, lowest, parent,
                                                    parentScale, copy))
      allZeroSeen = true;
  }
  return allZeroSeen;
}

#undef VANTREL_KERNEL_INLINE

}  // namespace
}  // namespace pruningKernel

#endif
