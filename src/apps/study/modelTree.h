#ifndef VANTREL_APPS_STUDY_MODELTREE_H
#define VANTREL_APPS_STUDY_MODELTREE_H

#include <string>

#include "trees/tree.h"

// The longest branch of a model tree, in expected substitutions per site:
// the longest the sound sampler takes (posteriorState::maxBranchLength).
inline constexpr double longestModelBranch = 1000.0;

// The model tree of a study, read by userTreeReader as vantrel-rates reads
// a starting tree (Newick or NEXUS, supports, labels, comments and quoted
// names accepted). Refused, with the file and the cause: a folder, a file
// that cannot be opened or holds no tree, fewer than 3 leaves, a branch
// without a length, a negative length, a length above longestModelBranch.
// A file of several trees gives its first, said on standard error.
//
// A leaf name that holds blanks is used with underscores in their place
// (the simulated alignment is written as PHYLIP, whose names hold none),
// said on standard error; two leaves that become one name are refused.
dendrix_v1_0_0::tree readModelTree(const std::string& fileName);

#endif
