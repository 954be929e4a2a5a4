// The four-lane build (AVX2, compiled with -mavx2 and without fused
// multiply-add): a block's lanes of one state are two ymm vectors. Five
// states x 2 vectors are 10 accumulators, which with the two son vectors and
// a broadcast matrix entry fit the 16 vector registers; each accumulator's
// next add comes 10 adds later, past the latency of the one before. Of 3, 4,
// 5 and 6 states at a time, 5 was the fastest; it divides the 20 amino-acid
// states.
#include "likelihood/pruningKernelBuilds.h"
#include "likelihood/pruningKernelLanes.h"
#include "likelihood/pruningKernelSingle.h"

namespace {
typedef double quad __attribute__((vector_size(32)));
}

bool pruningKernel::builds::updatePartialsAvx2(int n, int patterns, const son* sons, int sonCount, bool scaling,
                                               double* parent, int* parentScale, const copyTarget& copy) {
  return updateAllBlocks<quad, 5, 1>(n, patterns, sons, sonCount, scaling, parent, parentScale, copy);
}

void pruningKernel::builds::storeSingleAvx2(int n, int patterns, double* values, float* stored,
                                            std::int16_t* exponents) {
  single::storeBlocks(n, patterns, values, stored, exponents);
}

void pruningKernel::builds::loadSingleAvx2(int n, int patterns, const float* stored, const std::int16_t* exponents,
                                           double* values) {
  single::loadBlocks(n, patterns, stored, exponents, values);
}
