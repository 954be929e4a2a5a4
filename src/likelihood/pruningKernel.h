#ifndef VANTREL_LIKELIHOOD_PRUNINGKERNEL_H
#define VANTREL_LIKELIHOOD_PRUNINGKERNEL_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

// The arithmetic of the pruning recursion over many site patterns at once.
// The kernel knows nothing of trees or models: it receives flat arrays.
//
// Partial-likelihood buffer of one node for one rate category, n states,
// patterns padded up to a multiple of laneWidth: patterns are grouped in
// blocks of laneWidth; block b holds, state after state, the laneWidth lanes
// of that state, so that
//   value(pattern p, state c) = buffer[(p / laneWidth * n + c) * laneWidth + p % laneWidth].
// A block is n * 64 bytes; buffers that start on a 64-byte boundary (see
// alignedBuffer) keep every state's lanes on one cache line. Every loop over
// lanes repeats, lane by lane, the arithmetic of the plain per-position
// recursion in the same order (no reassociation, no fused multiply-add), so
// the values are bit-identical with it on every instruction set.
//
// Every function works on a contiguous range of patterns: for patterns
// [begin, end) with begin a multiple of laneWidth, pass the buffers and
// tables advanced to pattern begin (offset(begin, 0, n) doubles, begin scale
// counts and tip codes) and end - begin patterns. Blocks are independent of
// one another, so the values of a range are those of the whole call.
//
// Scaling: when every state of a pattern at a node is below 2^-scaleExponent
// in magnitude (and not all zero), the node's values of that pattern are
// multiplied by 2^scaleExponent, which is exact, and the pattern's scale
// count at the node is increased by one. A node's count also carries the sum
// of its sons' counts, so the true value is value * 2^(-scaleExponent * count).
namespace pruningKernel {

constexpr int laneWidth = 8;
constexpr int scaleExponent = 256;
// Alignment of the buffers the engine allocates: one block of one state.
constexpr std::size_t bufferAlignment = 64;

inline std::size_t blockCount(int patterns) { return static_cast<std::size_t>((patterns + laneWidth - 1) / laneWidth); }
// Doubles in one node's buffer, and ints in its scale counts.
inline std::size_t bufferSize(int patterns, int n) {
  return blockCount(patterns) * static_cast<std::size_t>(n) * laneWidth;
}
inline std::size_t paddedPatterns(int patterns) { return blockCount(patterns) * laneWidth; }
inline std::size_t offset(int pattern, int state, int n) {
  return (static_cast<std::size_t>(pattern / laneWidth) * static_cast<std::size_t>(n) +
          static_cast<std::size_t>(state)) *
             laneWidth +
         static_cast<std::size_t>(pattern % laneWidth);
}

// An array of doubles that starts on a bufferAlignment boundary, for node
// buffers. resize() keeps nothing of the old contents when the size changes
// (new doubles are not initialised); the same size keeps them.
class alignedBuffer {
public:
  alignedBuffer() = default;
  explicit alignedBuffer(std::size_t size) { resize(size); }
  void resize(std::size_t size);
  double* data() { return _data.get(); }
  const double* data() const { return _data.get(); }
  std::size_t size() const { return _size; }

private:
  struct freeMemory {
    void operator()(double* p) const noexcept { std::free(p); }
  };
  std::unique_ptr<double, freeMemory> _data;
  std::size_t _size = 0;
};

// One son of a node. matrix is n x n row-major, entry [c * n + k] for state c
// at the father and k at the son. An inner son gives its buffer and scale
// counts. A tip gives, instead, the code index of every (padded) pattern and
// the table tipSums[code * n + c] = sum_k matrix[c][k] * relation(code, k).
// A tip may give, instead, the same table by columns, when it has at most
// tipColumnCodes codes (tipCodeCount, the codes' bound): tipColumns[c *
// tipColumnStride(tipCodeCount) + code] = tipSums[code * n + c], in
// tipColumnsSize doubles. The eight-lane build then picks each lane's value
// from the column in registers instead of transposing rows (the other builds
// gather them one by one); the values are the same. A tip with both uses
// the columns on eight lanes, the rows on fewer.
constexpr int tipColumnCodes = 32;
inline std::size_t tipColumnStride(int codes) { return codes <= 8 ? 8 : codes <= 16 ? 16 : (codes + 7) / 8 * 8; }
inline std::size_t tipColumnsSize(int n, int codes) {
  // The eight-lane build reads 32 codes of a column of more than 16, and 16
  // of the others.
  return static_cast<std::size_t>(n - 1) * tipColumnStride(codes) + (codes > 16 ? 32 : 16);
}
// Whether the build in use takes tips by columns.
bool tipColumnsUsed();
struct son {
  const double* matrix = nullptr;
  const double* partials = nullptr;
  const int* scale = nullptr;
  const int* tipCodes = nullptr;
  const double* tipSums = nullptr;
  const double* tipColumns = nullptr;
  int tipCodeCount = 0;
};

// Where a node's finished values and scale counts are also written, when
// values is not nullptr: a buffer starting on a bufferAlignment boundary,
// written by stores that do not bring it into the cache (its old contents
// are not read in first). streamDone() orders those stores before the
// thread's later stores: call it before another thread may read them.
struct copyTarget {
  double* values = nullptr;
  int* scales = nullptr;
};
void streamDone();

// parent(p, c) = prod over sons s (in order) of sum_k matrix_s[c][k] * s(p, k),
// the product starting from 1 and each sum from 0 in increasing k. Fills the
// parent's scale counts (scaling applied only when scaling is true), and
// the same into `copy`. Returns true when some pattern below `patterns` has
// every state exactly 0. Runs on the instruction set of
// activeInstructionSet().
bool updatePartials(int n, int patterns, const son* sons, int sonCount, bool scaling, double* parent, int* parentScale,
                    const copyTarget& copy = {});

// out[code * n + c] = sum_k matrix[c * n + k] * relations[code * n + k] for the
// listed codes only (k increasing).
void tipSums(int n, const double* matrix, const double* relations, const int* codes, int codeCount, double* out);

// The columns of a table of sums of codeCount <= tipColumnCodes codes:
// out[c * tipColumnStride(codeCount) + code] = sums[code * n + c], the rest
// of the tipColumnsSize(n, codeCount) doubles zero.
void tipColumns(int n, int codeCount, const double* sums, double* out);

// A tip's values in buffer layout: buffer(p, c) = relations[code(p) * n + c].
void tipPartials(int n, int patterns, const int* tipCodes, const double* relations, double* out);

// Single-precision storage of a node's values, over the whole lane blocks
// of patterns [0, patterns): per pattern p an exponent e(p), |e| <=
// singleExponentBound, that brings the pattern's largest magnitude into
// [0.5, 1) (0 when every value is 0), and stored(p, c) = float(value(p, c) *
// 2^e(p)), in the buffer layout (floats where the doubles were).
// storeSingle also rounds `values` in place to what loadSingle gives back,
// double(stored) * 2^-e, so that a father computed from them has the same
// bits as one computed from the stored values; with stored nullptr it only
// rounds them (exponents may then be nullptr too). A value whose magnitude
// is below 2^-149 times its pattern's largest becomes 0.
constexpr int singleExponentBound = 1000;
void storeSingle(int n, int patterns, double* values, float* stored, std::int16_t* exponents);
void loadSingle(int n, int patterns, const float* stored, const std::int16_t* exponents, double* values);

// out[p] = sum_c freq[c] * root(p, c), c increasing, for p below `patterns`.
void rootLikelihoods(int n, int patterns, const double* freq, const double* root, double* out);

// The builds of updatePartials: two lanes per vector (the x86-64 baseline,
// SSE2), four (AVX2) and eight (AVX-512). All give the same bits.
enum class instructionSet { sse2, avx2, avx512 };

// "sse2", "avx2" or "avx512".
const char* name(instructionSet set);
// Whether this processor runs the build.
bool supported(instructionSet set);
// The build updatePartials runs: the widest one the processor supports,
// unless the environment variable VANTREL_KERNEL names another (sse2, avx2
// or avx512; read once per process), or useInstructionSet chose one. A name
// that is not one of these, or names a build the processor cannot run,
// stops the program.
instructionSet activeInstructionSet();
// Makes updatePartials run the given build from now on (for tests and
// benchmarks, while no other thread calls the kernel); stops the program if
// the processor cannot run it.
void useInstructionSet(instructionSet set);

// The build named by text (as name() gives it); stops the program, naming
// `source`, when no build has that name or the processor cannot run it.
instructionSet parseInstructionSet(const std::string& text, const std::string& source);

}  // namespace pruningKernel

#endif
