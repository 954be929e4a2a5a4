// The two-lane build (x86-64 baseline, SSE2): a block's lanes of one state
// are four xmm vectors. Three states x 4 vectors are 12 accumulators, which
// with the son's four vectors fit the 16 vector registers.
#include "likelihood/pruningKernelBuilds.h"
#include "likelihood/pruningKernelLanes.h"
#include "likelihood/pruningKernelSingle.h"

namespace {
typedef double pair __attribute__((vector_size(16)));
}

bool pruningKernel::builds::updatePartialsSse2(int n, int patterns, const son* sons, int sonCount, bool scaling,
                                               double* parent, int* parentScale, const copyTarget& copy) {
  return updateAllBlocks<pair, 3, 1>(n, patterns, sons, sonCount, scaling, parent, parentScale, copy);
}

void pruningKernel::builds::storeSingleSse2(int n, int patterns, double* values, float* stored,
                                            std::int16_t* exponents) {
  single::storeBlocks(n, patterns, values, stored, exponents);
}

void pruningKernel::builds::loadSingleSse2(int n, int patterns, const float* stored, const std::int16_t* exponents,
                                           double* values) {
  single::loadBlocks(n, patterns, stored, exponents, values);
}
