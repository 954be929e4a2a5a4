#ifndef VANTREL_SAMPLER_POSTERIORSTATE_H
#define VANTREL_SAMPLER_POSTERIORSTATE_H

#include <string>
#include <utility>
#include <vector>

#include "models/gammaDistribution.h"
#include "models/invariableSites.h"
#include "models/modelSpec.h"
#include "models/reversibleModel.h"
#include "models/stochasticProcess.h"
#include "trees/tree.h"

// The state of a posteriorChain that its moves change: the unrooted tree
// (topology and branch lengths) and the process, whose gamma distribution
// holds alpha, with the limits of both.
//
// The root is one fixed inner node with three or more sons; moves rearrange
// the nodes below it but never replace it, so `branches`, the nodes below a
// branch (every node but the root), stays valid for the whole run.
// The parameters of a process that the sampler's moves sample: "rates",
// "freqs" and "kappa" as its reversible model has them (none for a fixed
// matrix), then "pinv" with +I.
inline std::vector<std::string> modelParametersOf(const stochasticProcess& sp) {
  std::vector<std::string> names;
  if (const reversibleModel* m = modelSpecs::reversibleOf(sp))
    for (const modelParameter& p : m->parameters()) names.push_back(p.name);
  if (modelSpecs::invariableOf(sp) != nullptr) names.emplace_back("pinv");
  return names;
}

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

  // The gamma distribution of the variable sites (the whole distribution
  // without +I).
  gammaDistribution& gamma() {
    invariableSites* inv = invariable();
    return *static_cast<gammaDistribution*>(inv != nullptr ? &inv->variable() : sp.distr());
  }
  const gammaDistribution& gamma() const {
    const invariableSites* inv = invariable();
    return *static_cast<const gammaDistribution*>(inv != nullptr ? &inv->variable() : sp.distr());
  }
  // The model with parameters of its own (HKY, GTR, a matrix with +F), or
  // null for a fixed matrix; the invariable sites (+I), or null.
  reversibleModel* model() { return modelSpecs::reversibleOf(sp); }
  const reversibleModel* model() const { return modelSpecs::reversibleOf(sp); }
  invariableSites* invariable() { return modelSpecs::invariableOf(sp); }
  const invariableSites* invariable() const { return modelSpecs::invariableOf(sp); }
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
