#ifndef VANTREL_SEARCH_TREESEARCH_H
#define VANTREL_SEARCH_TREESEARCH_H

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "models/stochasticProcess.h"
#include "sequences/sequenceContainer1G.h"
#include "trees/tree.h"

class likelihoodEngine;

// How far a maximum-likelihood search goes.
struct treeSearchSettings {
  // The search stops after a round (branch lengths, alpha, interchanges,
  // regrafts) that raised the log-likelihood by less than this.
  double minRoundGain = 0.1;
  int maxRounds = 30;
  // The most likelihood evaluations of the whole search; 0: no bound. A
  // bound in evaluations, not in seconds, so that the search ends at the
  // same tree on every machine and with any number of threads.
  long evaluationLimit = 0;
  // Regrafts go to branches at most this many branches away from the
  // pruned subtree's place (1: the neighbours, which interchanges reach
  // too).
  int regraftRadius = 5;
  bool optimiseAlpha = true;
  bool interchanges = true;
  bool regrafts = true;
  // Threads of the likelihood engine (the results do not depend on them),
  // and the least work of an evaluation that goes to them (negative: the
  // engine's default, likelihoodEngine::options::threadedWork).
  int engineThreads = 1;
  double engineThreadedWork = -1.0;
  // The engine's memory-saving mode (likelihoodEngine::options::savingLevels):
  // the same values with fewer buffers kept.
  int savingLevels = 0;
};

// What a search did, as its progress and its summary show it.
struct treeSearchReport {
  int round = 0;             // rounds completed
  double logLikelihood = 0;  // of the current tree and alpha
  double startLogLikelihood = 0;
  double alpha = 0;
  long evaluations = 0;
  int interchangesTaken = 0;
  int regraftsTaken = 0;
  std::string phase;  // "branch lengths", "alpha", "interchanges", "regrafts"
};

// Hill-climbing by maximum likelihood from a starting tree, under a fixed
// replacement model with a discrete gamma of rates (the process's
// distribution, a gammaDistribution, whose shape is optimised unless asked
// otherwise). Every value comes from one likelihoodEngine, whose kept
// partial likelihoods make a change of one branch or of one subtree's place
// cost only the nodes on the way to the root.
//
// - Branch lengths: each branch in pre-order in turn, by Brent's method on
//   the log of its length within a factor e^3 of the current length and in
//   [1e-8, 100], to about 1e-3 in the log.
// - alpha: Brent's method on its log in [0.01, 100].
// - Interchanges: for every inner branch, both nearest-neighbour
//   interchanges around it, each with the inner branch's length optimised;
//   the first that raises the log-likelihood is kept.
// - Regrafts: every subtree whose father is not the root is pruned (its
//   branch and its sibling's merged) and put back on each branch within
//   regraftRadius, the branch split in halves; the best place, when its
//   log-likelihood is near the current one, has its three branches
//   optimised and is kept when it raises the log-likelihood.
//
// Nothing is random: the same tree, alignment and model give the same
// result. The stop flag is read at every evaluation; once it is set, the
// search stops and reports it.
class treeSearch {
public:
  // sc must outlive the search; start: an unrooted tree whose leaves are
  // named as the sequences, every branch with a length (below 1e-8 raised).
  treeSearch(const sequenceContainer1G& sc, const stochasticProcess& model, const dendrix_v1_0_0::tree& start,
             const treeSearchSettings& settings);
  treeSearch(const treeSearch&) = delete;
  treeSearch& operator=(const treeSearch&) = delete;
  ~treeSearch();

  // Called after every phase of a round.
  void setProgress(std::function<void(const treeSearchReport&)> progress) { _progress = std::move(progress); }
  void setStop(const std::atomic<bool>* stop) { _stop = stop; }

  // Rounds until one gains less than minRoundGain, maxRounds are done or
  // the evaluations are used up, then a last pass over the branch lengths
  // and alpha. False when the stop flag ended it.
  bool run();
  // One pass over every branch length (and nothing else); false when
  // stopped. Repeat it for a fixed topology's optimum.
  bool optimiseBranchLengths();
  bool optimiseAlpha();

  const dendrix_v1_0_0::tree& currentTree() const { return _tree; }
  double logLikelihood() const { return _report.logLikelihood; }
  double alpha() const;
  const treeSearchReport& report() const { return _report; }
  // Why run() ended: "converged", "round limit" or "evaluation limit".
  const std::string& ending() const { return _ending; }

private:
  using nodeP = dendrix_v1_0_0::tree::TreeNode*;

  double evaluate();
  void keepCurrent(double logLikelihood);
  double lineSearchBranch(nodeP node);
  bool interchangeRound();
  bool regraftRound();
  bool halted() const;
  void announce(const std::string& phase);

  const sequenceContainer1G& _sc;
  dendrix_v1_0_0::tree _tree;
  stochasticProcess _process;
  treeSearchSettings _settings;
  std::unique_ptr<likelihoodEngine> _engine;
  const std::atomic<bool>* _stop = nullptr;
  std::function<void(const treeSearchReport&)> _progress;
  treeSearchReport _report;
  std::string _ending;
  bool _interrupted = false;
};

#endif
