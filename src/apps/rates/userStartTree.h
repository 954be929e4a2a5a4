#ifndef VANTREL_APPS_RATES_USERSTARTTREE_H
#define VANTREL_APPS_RATES_USERSTARTTREE_H

#include <string>
#include <vector>

#include "trees/tree.h"

// The starting tree of vantrel-rates from the user's file (-t): read by
// userTreeReader, its leaves matched to the sequences (leafNameMatcher),
// unrooted, and its lengths made fit for the sampler. Every change is said
// in a note:
// - a file of several trees: the first is used;
// - negative lengths: refused under --fix-tree, otherwise taken as missing;
// - missing lengths: refused under --fix-tree, otherwise 0.1;
// - lengths below 1e-6 start at 1e-6 (under --fix-tree: below the sampler's
//   shortest, 1e-8, are set to it);
// - lengths above the sampler's longest (1000) are set to it.
// A refusal stops the program with a message naming the file, the branch
// and the cause.
struct userStartTree {
  dendrix_v1_0_0::tree et;
  std::vector<std::string> notes;  // for standard error and P.log, without "note: "
};

userStartTree readUserStartTree(const std::string& path, const std::vector<std::string>& sequenceNames,
                                bool fixTree);

#endif
