/*
 * Sends the heavy kernel work to the build for the instruction set in use, and does the smaller
 * work on tips and at the root in plain loops. The set is chosen on first use, from the
 * environment or the processor, and held in two atomics: the set itself and the matching update
 * function. Patterns are laid out in blocks of laneWidth, state by state within a block, and
 * tipPartials and rootLikelihoods rely on that layout.
 */
#include "likelihood/pruningKernel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <new>

#include <emmintrin.h>

#include "common/errorMsg.h"
#include "common/memoryFailure.h"
#include "likelihood/pruningKernelBuilds.h"

namespace pruningKernel {

namespace {

using updateFunction = bool (*)(int, int, const son*, int, bool, double*, int*, const copyTarget&);

updateFunction buildOf(instructionSet set) {
  switch (set) {
    case instructionSet::sse2: return builds::updatePartialsSse2;
    case instructionSet::avx2: return builds::updatePartialsAvx2;
    case instructionSet::avx512: return builds::updatePartialsAvx512;
  }
  return builds::updatePartialsSse2;
}

instructionSet widestSupported() {
  // Tested from the widest down, so the first hit is the answer; sse2 needs no test.
  if (supported(instructionSet::avx512)) return instructionSet::avx512;
  if (supported(instructionSet::avx2)) return instructionSet::avx2;
  return instructionSet::sse2;
}

// The build in use: set once from the processor and VANTREL_KERNEL, then
// only by useInstructionSet. Threads that run the kernel read it; it is
// atomic so that those reads are well defined.
std::atomic<updateFunction>& activeBuild() {
  // A local static is initialised once, on first use, even when several threads arrive together.
  // Its start value comes from chosenSet, so the two agree from the beginning.
  static std::atomic<updateFunction> build{buildOf(activeInstructionSet())};
  return build;
}

std::atomic<int>& chosenSet() {
  static std::atomic<int> set{[] {
    const char* value = std::getenv("VANTREL_KERNEL");
    // An empty variable counts as unset.
    if (value == nullptr || *value == '\0') return static_cast<int>(widestSupported());
    return static_cast<int>(parseInstructionSet(value, "the environment variable VANTREL_KERNEL"));
  }()};
  return set;
}

}  // namespace

// Contents survive only when the size is unchanged; otherwise the new storage is uninitialised.
// The old block is released first, so the two never take up memory together, and _size is 0 until
// the allocation succeeds, so a failure leaves an empty buffer.
void alignedBuffer::resize(std::size_t size) {
  if (size == _size) return;
  _data.reset();
  _size = 0;
  if (size == 0) return;
  // aligned_alloc takes a multiple of the alignment.
  const std::size_t bytes = (size * sizeof(double) + bufferAlignment - 1) / bufferAlignment * bufferAlignment;
  _data.reset(static_cast<double*>(std::aligned_alloc(bufferAlignment, bytes)));
  if (!_data) {
    memoryFailure::recordFailedSize(bytes);  // for the out-of-memory message
    throw std::bad_alloc();
  }
  _size = size;
}

const char* name(instructionSet set) {
  switch (set) {
    case instructionSet::sse2: return "sse2";
    case instructionSet::avx2: return "avx2";
    case instructionSet::avx512: return "avx512";
  }
  return "sse2";
}

bool supported(instructionSet set) {
  switch (set) {
    case instructionSet::sse2: return true;
    case instructionSet::avx2: return __builtin_cpu_supports("avx2") != 0;
    case instructionSet::avx512: return __builtin_cpu_supports("avx512f") != 0;
  }
  return false;
}

instructionSet parseInstructionSet(const std::string& text, const std::string& source) {
  for (const instructionSet set : {instructionSet::sse2, instructionSet::avx2, instructionSet::avx512}) {
    // The name is matched before the processor is asked, so a known but unsupported set and an
    // unknown word get different messages.
    if (text != name(set)) continue;
    if (!supported(set))
      errorMsg::reportError(source + " asks for the " + text + " kernel, which this processor cannot run", 1);
    return set;
  }
  errorMsg::reportError(source + " names no kernel: \"" + text + "\" (sse2, avx2 or avx512)", 1);
}

instructionSet activeInstructionSet() { return static_cast<instructionSet>(chosenSet().load()); }

void useInstructionSet(instructionSet set) {
  if (!supported(set))
    errorMsg::reportError(std::string("the ") + name(set) + " kernel was asked for, but this processor cannot run it",
                          1);
  // Both must change together: updatePartials reads the build, while storeSingle, loadSingle and
  // tipColumnsUsed go by the set.
  chosenSet().store(static_cast<int>(set));
  activeBuild().store(buildOf(set));
}

bool updatePartials(int n, int patterns, const son* sons, int sonCount, bool scaling, double* parent, int* parentScale,
                    const copyTarget& copy) {
  // Relaxed order is enough, since the pointer leads to code and no other data is published with
  // it.
  return activeBuild().load(std::memory_order_relaxed)(n, patterns, sons, sonCount, scaling, parent, parentScale, copy);
}

// For each listed code, writes the n sums over k of P[c][k] times the code's relation to k, at
// out[code * n + c]. Rows of codes that are not listed are left untouched.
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
      // With relations 0, 0, 1, 0 this ends with ones = 1 and state = 2, and the sums are column 2
      // of the matrix. Two ones, or any value other than 0 and 1, take the full loop below.
      if (rel[k] == 1.0) {
        ++ones;
        state = k;
      } else if (rel[k] != 0.0) {
        unit = false;
      }
    }
    if (unit && ones == 1) {
      // Adding 0.0 turns a -0.0 into 0.0, as the full sum would, so both ways give the same bits.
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

// Transposes the sums of tipSums: the value for code and state c moves from code * n + c to c *
// stride + code, so that one state's values for all codes lie side by side. Whatever the stride
// adds beyond codeCount stays zero.
void tipColumns(int n, int codeCount, const double* sums, double* out) {
  const std::size_t ns = static_cast<std::size_t>(n);
  const std::size_t codes = static_cast<std::size_t>(codeCount);
  const std::size_t stride = tipColumnStride(codeCount);
  std::fill(out, out + tipColumnsSize(n, codeCount), 0.0);
  for (std::size_t c = 0; c < ns; ++c) {
    for (std::size_t code = 0; code < codes; ++code) out[c * stride + code] = sums[code * ns + c];
  }
}

// Streamed stores are weakly ordered; the fence makes them visible before any store that follows,
// such as one telling another thread that the data is ready.
void streamDone() { _mm_sfence(); }

bool tipColumnsUsed() { return activeInstructionSet() == instructionSet::avx512; }

void tipPartials(int n, int patterns, const int* tipCodes, const double* relations, double* out) {
  const std::size_t padded = paddedPatterns(patterns);
  // Runs over the padded patterns, so tipCodes must hold a valid code for the padding too.
  for (std::size_t p = 0; p < padded; ++p) {
    const double* rel = relations + static_cast<std::size_t>(tipCodes[p]) * static_cast<std::size_t>(n);
    for (int c = 0; c < n; ++c) out[offset(static_cast<int>(p), c, n)] = rel[c];
  }
}

void rootLikelihoods(int n, int patterns, const double* freq, const double* root, double* out) {
  // A block's lanes side by side, each lane's sum from 0 in increasing c.
  const std::size_t ns = static_cast<std::size_t>(n);
  const std::size_t blocks = blockCount(patterns);
  for (std::size_t b = 0; b < blocks; ++b) {
    double sum[laneWidth] = {};
    const double* block = root + b * ns * laneWidth;
    for (std::size_t c = 0; c < ns; ++c) {
      const double f = freq[c];
      for (int w = 0; w < laneWidth; ++w) sum[w] += f * block[c * laneWidth + static_cast<std::size_t>(w)];
    }
    const std::size_t first = b * laneWidth;
    // The last block may be partly padding, which must not reach out: with 8 lanes, 13 patterns
    // make 2 blocks and the second writes 13 - 8 = 5 values.
    const std::size_t lanes = std::min<std::size_t>(laneWidth, static_cast<std::size_t>(patterns) - first);
    for (std::size_t w = 0; w < lanes; ++w) out[first + w] = sum[w];
  }
}

void storeSingle(int n, int patterns, double* values, float* stored, std::int16_t* exponents) {
  // The sse2 case leaves the switch for the call after it, which also serves a value outside the
  // enumeration.
  switch (activeInstructionSet()) {
    case instructionSet::avx512: builds::storeSingleAvx512(n, patterns, values, stored, exponents); return;
    case instructionSet::avx2: builds::storeSingleAvx2(n, patterns, values, stored, exponents); return;
    case instructionSet::sse2: break;
  }
  builds::storeSingleSse2(n, patterns, values, stored, exponents);
}

// Reverses storeSingle, and must be given the same n and patterns as the call that stored the
// values.
void loadSingle(int n, int patterns, const float* stored, const std::int16_t* exponents, double* values) {
  switch (activeInstructionSet()) {
    case instructionSet::avx512: builds::loadSingleAvx512(n, patterns, stored, exponents, values); return;
    case instructionSet::avx2: builds::loadSingleAvx2(n, patterns, stored, exponents, values); return;
    case instructionSet::sse2: break;
  }
  builds::loadSingleSse2(n, patterns, stored, exponents, values);
}

}  // namespace pruningKernel
