/*
 * Simulates sequences along a private copy of a tree: the root's characters are drawn first, then
 * each node's characters from those of its father. The results lie in one vector indexed by node
 * id, which generate_seqWithRateVector sizes before anything is drawn and
 * toSeqDataWithoutInternalNodes later filters down to the leaves. Fathers must be filled before
 * their sons, and the sequence of random draws depends on that order as well.
 */
#include "simulation/simulateTree.h"

#include <cassert>
#include <string>

#include "common/errorMsg.h"
#include "common/zorRandom.h"

using dendrix_v1_0_0::tree;

simulateTree::simulateTree(const tree& t, const stochasticProcess& sp, const alphabet* alph, rootDraw root)
    : modelTree(t), process(&sp), seqAlphabet(alph), rootCharacters(root) {
  checkBranchLengths(modelTree);
}

void simulateTree::checkBranchLengths(const tree& t) {
  if (t.getRoot() == nullptr) errorMsg::reportError("simulateTree: the tree to simulate along is empty", 1);
  std::vector<const tree::TreeNode*> nodes;
  t.getAllNodes(nodes, t.getRoot());
  for (const tree::TreeNode* node : nodes) {
    if (!node->isRoot() && node->dis2father() < 0.0) {
      errorMsg::reportError("the branch to the node " + node->name() +
                                " of the model tree has no length; the simulation of sequences needs a length of 0 "
                                "or more on every branch",
                            1);
    }
  }
}

void simulateTree::generate_seqWithRateVector(const Vdouble& rates, int seqLength) {
  // The negative test comes first because the cast would turn a negative length into a huge count.
  // A longer rate vector is accepted and its tail ignored.
  if (seqLength < 0 || rates.size() < static_cast<std::size_t>(seqLength)) {
    errorMsg::reportError("the rate vector holds " + std::to_string(rates.size()) + " rates for " +
                              std::to_string(seqLength) + " positions in simulateTree::generate_seqWithRateVector",
                          1);
  }
  // Ids serve as indices from here on, so they must lie below the number of nodes.
  simulatedSequences.resize(static_cast<std::size_t>(modelTree.getNodesNum()));
  for (sequence& seq : simulatedSequences) seq.resize(seqLength);

  generateRootSeq(seqLength);
  tree::TreeNode* const root = modelTree.getRoot();
  for (tree::TreeNode* son : root->sons) generateSubtreeSeqs(rates, seqLength, son);
}

// Writes into an entry that must already exist with seqLength positions, so it can run only after
// the vector has been sized.
void simulateTree::generateRootSeq(int seqLength) {
  const tree::TreeNode* const root = modelTree.getRoot();
  sequence& seq = simulatedSequences[static_cast<std::size_t>(root->id())];
  const int size = process->alphabetSize();
  if (rootCharacters == rootDraw::uniform) {
    for (int i = 0; i < seqLength; ++i) seq[i] = zorRandom::giveUniformIndex(size);
  } else {
    for (int i = 0; i < seqLength; ++i) {
      const double u = zorRandom::giveUniformFraction();
      double sum = 0.0;
      int c = size - 1;  // rounding may leave the sum just below u: the last state
      for (int j = 0; j < size; ++j) {
        // Picks the first state whose cumulative frequency exceeds u. With frequencies 0.1, 0.2,
        // 0.3, 0.4 and u = 0.35 the sums run 0.1, 0.3, 0.6, so state 2 is taken.
        sum += process->freq(j);
        if (sum > u) {
          c = j;
          break;
        }
      }
      seq[i] = c;
    }
  }
  seq.setAlphabet(seqAlphabet);
  seq.setName(root->name());
  seq.setId(root->id());
}

void simulateTree::generateSubtreeSeqs(const Vdouble& rates, int seqLength, tree::TreeNode* top) {
  // Pre-order with an explicit stack (sons pushed last to first), so that a
  // tree of any depth stays off the call stack and the draws keep their
  // order: a node's whole sequence before its first son's.
  std::vector<tree::TreeNode*> pending{top};
  while (!pending.empty()) {
    tree::TreeNode* const node = pending.back();
    pending.pop_back();
    // Both references stay valid through the loop because the vector is not resized here. The
    // father's sequence is complete by now: a node is pushed only after its father was filled, and
    // top's father must be filled by the caller.
    const sequence& fatherSeq = simulatedSequences[static_cast<std::size_t>(node->father()->id())];
    sequence& seq = simulatedSequences[static_cast<std::size_t>(node->id())];
    const double branch = node->dis2father();
    for (int i = 0; i < seqLength; ++i) {
      seq[i] = giveRandomChar(fatherSeq[i], rates[static_cast<std::size_t>(i)] * branch, i);
    }
    seq.setAlphabet(seqAlphabet);
    seq.setName(node->name());
    seq.setId(node->id());
    // The test before the decrement lets the unsigned index stop after 0; a node without sons
    // pushes nothing.
    for (std::size_t k = node->sons.size(); k-- > 0;) pending.push_back(node->sons[k]);
  }
}

int simulateTree::giveRandomChar(int letterInFatherNode, double length, int /*pos*/) const {
  const int size = process->alphabetSize();
  assert(letterInFatherNode >= 0 && letterInFatherNode < size);
  // A row that sums to slightly less than 1 through rounding can leave u uncovered, for example a
  // sum of 0.999 with u = 0.9995. A fresh fraction is then drawn, unlike at the root, where the
  // last state is taken.
  for (int tries = 0; tries < maxRouletteTries; ++tries) {
    const double u = zorRandom::giveUniformFraction();
    double sum = 0.0;
    for (int j = 0; j < size; ++j) {
      sum += process->Pij_t(letterInFatherNode, j, length);
      if (sum > u) return j;
    }
  }
  errorMsg::reportError("Could not give random character. The reason is probably that the Pij_t do not sum to one.", 1);
}

sequenceContainer1G simulateTree::toSeqDataWithoutInternalNodes() const {
  // The node of every id: entry k of simulatedSequences belongs to it.
  std::vector<const tree::TreeNode*> nodes;
  modelTree.getAllNodes(nodes, modelTree.getRoot());
  // An id that no node holds keeps its null entry and is skipped below. Before a simulation both
  // vectors are empty, so no leaf is added.
  std::vector<const tree::TreeNode*> nodeOfId(simulatedSequences.size(), nullptr);
  for (const tree::TreeNode* node : nodes) {
    assert(node->id() >= 0 && node->id() < modelTree.getNodesNum());
    // The bound is tested again because the assert vanishes when NDEBUG is defined, and because
    // the vector may still be unsized.
    if (static_cast<std::size_t>(node->id()) < nodeOfId.size()) nodeOfId[static_cast<std::size_t>(node->id())] = node;
  }

  sequenceContainer1G leaves;
  for (std::size_t id = 0; id < simulatedSequences.size(); ++id) {
    if (nodeOfId[id] != nullptr && nodeOfId[id]->isLeaf()) leaves.add(simulatedSequences[id]);
  }
  return leaves;
}
