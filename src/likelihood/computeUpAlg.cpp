/*
 * Computes, for one alignment position, the partial likelihoods of every tree node by
 * Felsenstein's pruning, from the leaves up to the root. The three entry points share fillLeaf and
 * fillInternal and differ in where transition probabilities come from and how vanishing values are
 * treated. fillComputeUp reads matrices filled beforehand, while the other two ask the process for
 * each probability; of these, one stops the program on an all-zero node and the other rescales
 * small nodes and returns how often it did. Results go into ssc, indexed by node id and state.
 */
#include "likelihood/computeUpAlg.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/errorMsg.h"
#include "likelihood/pruningKernel.h"
#include "likelihood/seqContainerTreeMap.h"
#include "trees/treeIt.h"

using dendrix_v1_0_0::tree;

namespace {

// The map leads from the leaf's node id to its sequence, since node ids and sequence ids are
// numbered separately. Each state gets the alphabet's relation between the observed code and that
// state, so one code may match several states.
void fillLeaf(const tree::TreeNode* leaf, const sequenceContainer1G& sc, const seqContainerTreeMap& map, int pos,
              int alphabetSize, suffStatGlobalHomPos& ssc) {
  const sequence& seq = sc[map.seqIdOfNodeI(leaf->id())];
  const int observed = seq[pos];
  const alphabet* alph = sc.getAlphabet();
  for (int c = 0; c < alphabetSize; ++c) ssc.set(leaf->id(), c, static_cast<double>(alph->relations(observed, c)));
}

// ssc(node, c) = prod over sons s of sum_k P(s, c, k) * ssc(s, k), the
// product in son order and each sum in increasing k.
template <typename TransitionProbability>
void fillInternal(const tree::TreeNode* node, int alphabetSize, suffStatGlobalHomPos& ssc,
                  TransitionProbability pij) {
  for (int c = 0; c < alphabetSize; ++c) {
    double total = 1.0;
    // The sons' values must already be in ssc. Two sons with sums 0.5 and 0.2 give 0.1 for this
    // state.
    for (int s = 0; s < node->getNumberOfSons(); ++s) {
      const tree::TreeNode* son = node->getSon(s);
      double sum = 0.0;
      for (int k = 0; k < alphabetSize; ++k) sum += pij(son, c, k) * ssc.get(son->id(), k);
      total *= sum;
    }
    ssc.set(node->id(), c, total);
  }
}

// Stops the program when every partial likelihood of node is zero, showing
// its sons' branches and partial likelihoods.
void checkNotAllZero(const tree::TreeNode* node, int alphabetSize, const suffStatGlobalHomPos& ssc) {
  for (int c = 0; c < alphabetSize; ++c) {
    // One nonzero entry is enough to go on; a NaN also compares unequal to 0 and passes.
    if (ssc.get(node->id(), c) != 0.0) return;
  }
  std::vector<std::string> lines;
  std::string prefix = " total prob =0";
  for (int z = 0; z < node->getNumberOfSons(); ++z) {
    const tree::TreeNode* son = node->getSon(z);
    std::ostringstream text;
    text << prefix << "son " << z << " is " << son->name();
    lines.push_back(text.str());
    // Only the first line of the report carries the prefix.
    prefix.clear();
    std::ostringstream length;
    length << "dis2father is " << son->dis2father();
    lines.push_back(length.str());
    for (int m = 0; m < alphabetSize; ++m) {
      std::ostringstream letter;
      letter << "let = " << m;
      lines.push_back(letter.str());
      std::ostringstream value;
      value << "ssc.get(mynode->sons[z]->id(),letInSon) = " << ssc.get(son->id(), m);
      lines.push_back(value.str());
    }
  }
  errorMsg::reportError(lines, 3);
}

}  // namespace

namespace computeUpAlg {

void fillComputeUp(const tree& et, const sequenceContainer1G& sc, int pos, const computePijHom& pi,
                   suffStatGlobalHomPos& ssc) {
  const seqContainerTreeMap map(sc, et);
  // Takes the state count from the matrix of node 0, so pi must be filled for this tree, with
  // matrices of one size. The root's zero matrix has the right size too, and its entries are never
  // read because the root is nobody's son.
  const int n = pi[0].alphabetSize();
  ssc.allocatePlace(et.getNodesNum(), n);
  // Visits sons before their father, which fillInternal relies on.
  dendrix_v1_0_0::treeIterDownTopConst it(et);
  for (const tree::TreeNode* node = it.first(); node != nullptr; node = it.next()) {
    if (node->isLeaf()) {
      fillLeaf(node, sc, map, pos, n, ssc);
      continue;
    }
    // Branch lengths and the global rate are already inside pi and must not be applied again here.
    fillInternal(node, n, ssc,
                 [&pi](const tree::TreeNode* son, int c, int k) { return pi[son->id()].getPij(c, k); });
  }
}

void fillComputeUpSpecificGlobalRate(const tree& et, const sequenceContainer1G& sc, int pos,
                                     const stochasticProcess& sp, suffStatGlobalHomPos& ssc, double gRate) {
  const seqContainerTreeMap map(sc, et);
  const int n = sp.alphabetSize();
  ssc.allocatePlace(et.getNodesNum(), n);
  dendrix_v1_0_0::treeIterDownTopConst it(et);
  for (const tree::TreeNode* node = it.first(); node != nullptr; node = it.next()) {
    if (node->isLeaf()) {
      fillLeaf(node, sc, map, pos, n, ssc);
      continue;
    }
    fillInternal(node, n, ssc, [&sp, gRate](const tree::TreeNode* son, int c, int k) {
      // The branch length is multiplied by gRate alone; the process's own global rate is not
      // applied here.
      return sp.Pij_t(c, k, gRate * son->dis2father());
    });
    // Checked at each internal node, so the report shows the first node visited where the
    // likelihood vanishes, not just the root.
    checkNotAllZero(node, n, ssc);
  }
}

int fillComputeUpScaledGlobalRate(const tree& et, const sequenceContainer1G& sc, int pos,
                                  const stochasticProcess& sp, suffStatGlobalHomPos& ssc, double gRate) {
  const seqContainerTreeMap map(sc, et);
  const int n = sp.alphabetSize();
  ssc.allocatePlace(et.getNodesNum(), n);
  // Scaling steps within the subtree of each node, by node id; leaves stay at 0.
  std::vector<int> counts(static_cast<std::size_t>(et.getNodesNum()), 0);
  const double threshold = std::ldexp(1.0, -pruningKernel::scaleExponent);
  // Powers of two change only the exponent of a double, so scaling a normal value up adds no
  // rounding error.
  const double factor = std::ldexp(1.0, pruningKernel::scaleExponent);
  dendrix_v1_0_0::treeIterDownTopConst it(et);
  for (const tree::TreeNode* node = it.first(); node != nullptr; node = it.next()) {
    if (node->isLeaf()) {
      fillLeaf(node, sc, map, pos, n, ssc);
      continue;
    }
    fillInternal(node, n, ssc, [&sp, gRate](const tree::TreeNode* son, int c, int k) {
      return sp.Pij_t(c, k, gRate * son->dis2father());
    });
    int& count = counts[static_cast<std::size_t>(node->id())];
    // A father's value is a product over its sons, so their scale factors multiply and their
    // counts add: sons with 1 and 2 steps start the father at 3.
    for (int s = 0; s < node->getNumberOfSons(); ++s) count += counts[static_cast<std::size_t>(node->getSon(s)->id())];
    double largest = 0.0;
    for (int c = 0; c < n; ++c) largest = std::max(largest, std::fabs(ssc.get(node->id(), c)));
    // An all-zero node is left alone, since no factor could lift it. Otherwise all states of the
    // node get the same factor, which preserves their ratios, and at most one step is made per
    // node.
    if (largest != 0.0 && largest < threshold) {
      for (int c = 0; c < n; ++c) ssc.set(node->id(), c, ssc.get(node->id(), c) * factor);
      ++count;
    }
  }
  // The true root values are the stored ones times 2 to the power of -(count * scaleExponent), so
  // a caller must subtract count * scaleExponent * ln 2 from the log-likelihood.
  return counts[static_cast<std::size_t>(et.getRoot()->id())];
}

}  // namespace computeUpAlg
