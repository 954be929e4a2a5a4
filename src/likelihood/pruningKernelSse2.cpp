// The two-lane build (x86-64 baseline, SSE2): a block's lanes of one state
// are four xmm vectors. Three states x 4 vectors are 12 accumulators, which
// with the son's four vectors fit the 16 vector registers.
#include "likelihood/pruningKernelBuilds.h"
#include "likelihood/pruningKernelLanes.h"

namespace {
typedef double pair __attribute__((vector_size(16)));
}

bool pruningKernel::builds::updatePartialsSse2(int n, int patterns, const son* sons, int sonCount, bool scaling,
                                               double* parent, int* parentScale, const copyTarget& copy) {
  return updateAllBlocks<pair, 3, 1>(n, patterns, sons, sonCount, scaling, parent, parentScale, copy);
}
