// The eight-lane build (AVX-512 foundation, compiled with -mavx512f and
// without fused multiply-add): a block's lanes of one state are one zmm
// vector. With 32 vector registers, five states of the father for five
// blocks at a time are 25 accumulators, beside the five son vectors: each
// broadcast matrix entry serves five multiplies and each son vector five.
// Of 10 x 1, 10 x 2, 5 x 4, 4 x 6, 3 x 8 and 5 x 5 (states x blocks), 5 x 5
// was the fastest, at about 85 % of the eight-lane multiply-add peak with
// the buffers in the first-level cache (bench/README.md).
#include "likelihood/pruningKernelBuilds.h"
#include "likelihood/pruningKernelLanes.h"
#include "likelihood/pruningKernelSingle.h"

namespace {
typedef double oct __attribute__((vector_size(64)));
}

bool pruningKernel::builds::updatePartialsAvx512(int n, int patterns, const son* sons, int sonCount, bool scaling,
                                                 double* parent, int* parentScale, const copyTarget& copy) {
  return updateAllBlocks<oct, 5, 5>(n, patterns, sons, sonCount, scaling, parent, parentScale, copy);
}

void pruningKernel::builds::storeSingleAvx512(int n, int patterns, double* values, float* stored,
                                            std::int16_t* exponents) {
  single::storeBlocks(n, patterns, values, stored, exponents);
}

void pruningKernel::builds::loadSingleAvx512(int n, int patterns, const float* stored, const std::int16_t* exponents,
                                           double* values) {
  single::loadBlocks(n, patterns, stored, exponents, values);
}
