#ifndef VANTREL_SAMPLER_PRUNING_H
#define VANTREL_SAMPLER_PRUNING_H

#include <algorithm>
#include <cstddef>
#include <vector>

#include "common/zorRandom.h"
#include "trees/tree.h"

// What the moves that prune a subtree and regraft it elsewhere (SPR, eSPR)
// share: which branches can be pruned and the draw of one of them.
namespace pruning {

using dendrix_v1_0_0::tree;

inline std::size_t indexAmongSons(const tree::TreeNode* father, const tree::TreeNode* son) {
  return static_cast<std::size_t>(std::find(father->sons.begin(), father->sons.end(), son) - father->sons.begin());
}

// A node whose father is not the root and has two sons: the subtree below
// it can be pruned with its father.
inline bool prunable(const tree::TreeNode* node) {
  return !node->father()->isRoot() && node->father()->getNumberOfSons() == 2;
}

inline std::size_t prunableCount(const std::vector<tree::nodeP>& branches) {
  return static_cast<std::size_t>(std::count_if(branches.begin(), branches.end(), prunable));
}

// Fills `candidates` with the prunable nodes of `branches` and draws one of
// them uniformly; null (and no draw) when there is none.
inline tree::nodeP drawPrunable(const std::vector<tree::nodeP>& branches, std::vector<tree::nodeP>& candidates) {
  candidates.clear();
  for (const tree::nodeP node : branches) {
    if (prunable(node)) candidates.push_back(node);
  }
  if (candidates.empty()) return nullptr;
  return candidates[static_cast<std::size_t>(zorRandom::giveUniformIndex(static_cast<int>(candidates.size())))];
}

}  // namespace pruning

#endif
