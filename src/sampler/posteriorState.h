#ifndef VANTREL_SAMPLER_POSTERIORSTATE_H
#define VANTREL_SAMPLER_POSTERIORSTATE_H

#include <string>
#include <utility>
#include <vector>

#include "models/gammaDistribution.h"
#include "models/stochasticProcess.h"
#include "trees/tree.h"

// The state of a posteriorChain that its moves change: the unrooted tree
// (topology and branch lengths) and the process, whose gamma distribution
// holds alpha, with the limits of both.
//
// The root is one fixed inner node with three or more sons; moves rearrange
// the nodes below it but never replace it, so `branches`, the nodes below a
// branch (every node but the root), stays valid for the whole run.
struct posteriorState {
  // Branch lengths and alpha live in closed intervals; a proposal outside
  // is outside the support (its prior density is zero) and is rejected
  // without computing a likelihood. The exponential priors are therefore
  // restricted to these intervals: for the default means the restriction
  // changes the branch-length prior by less than 1e-7 in probability, and
  // the alpha prior is the exponential above 0.01 (mean 1.01 for mean 1),
  // 0.01 being the smallest shape of gammaDistribution.
  static constexpr double minBranchLength = 1e-8;
  static constexpr double maxBranchLength = 1e3;
  static constexpr double minAlpha = 0.01;
  static constexpr double maxAlpha = 100.0;

  dendrix_v1_0_0::tree et;
  stochasticProcess sp;
  std::vector<dendrix_v1_0_0::tree::nodeP> branches;

  posteriorState(const dendrix_v1_0_0::tree& start, const stochasticProcess& process) : et(start), sp(process) {
    et.getAllNodes(branches, et.getRoot());
    std::erase(branches, et.getRoot());
  }
  posteriorState(const posteriorState&) = delete;
  posteriorState& operator=(const posteriorState&) = delete;

  gammaDistribution& gamma() { return *static_cast<gammaDistribution*>(sp.distr()); }
  const gammaDistribution& gamma() const { return *static_cast<const gammaDistribution*>(sp.distr()); }
  double alpha() const { return gamma().getAlpha(); }
  void setAlpha(double a) { gamma().setAlpha(a); }

  // The replacement matrices the chain averages over (-m mixed), each a
  // process of its own with the same gamma categories; empty when the
  // matrix is fixed. sp is matrix `currentMatrix`; the slot of the current
  // matrix in `matrices` holds a spare process, never read.
  std::vector<stochasticProcess> matrices;
  std::vector<std::string> matrixNames;
  int currentMatrix = 0;

  int matrixCount() const { return matrices.empty() ? 1 : static_cast<int>(matrices.size()); }
  int matrix() const { return currentMatrix; }
  // Makes matrix j current, with the current alpha; the processes trade
  // places, so that going back restores the earlier one bit for bit.
  void setMatrix(int j) {
    if (j == currentMatrix) return;
    stochasticProcess& next = matrices[static_cast<std::size_t>(j)];
    auto& nextGamma = *static_cast<gammaDistribution*>(next.distr());
    if (nextGamma.getAlpha() != alpha()) nextGamma.setAlpha(alpha());
    std::swap(sp, next);
    std::swap(next, matrices[static_cast<std::size_t>(currentMatrix)]);
    currentMatrix = j;
  }

  static bool validBranchLength(double x) { return x >= minBranchLength && x <= maxBranchLength; }
  static bool validAlpha(double a) { return a >= minAlpha && a <= maxAlpha; }
};

#endif
