#ifndef VANTREL_APPS_COMMON_BRANCHFLOOR_H
#define VANTREL_APPS_COMMON_BRANCHFLOOR_H

#include "trees/tree.h"

// The shortest branch a chain of the sound sampler starts from: a length of
// 0 would stay 0 under its multiplying moves.
inline constexpr double shortestStartLength = 1e-6;
// The length a branch without one starts from: 0.1 is the prior mean of a
// branch, and a chain moves it from there.
inline constexpr double missingStartLength = 0.1;

// What floorBranchLengths changed.
struct lengthRepair {
  int missing = 0;  // lengths below 0 (none given), set to the missing length
  int raised = 0;   // lengths from 0 to below the floor, raised to it
};

// Every branch of et below 0 is set to missingLength, and every other one
// shorter than `shortest` is raised to it.
lengthRepair floorBranchLengths(dendrix_v1_0_0::tree& et, double missingLength = missingStartLength,
                                double shortest = shortestStartLength);

#endif
