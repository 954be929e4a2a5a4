#ifndef VANTREL_MCMC_CHAIN_H
#define VANTREL_MCMC_CHAIN_H

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/definitions.h"
#include "likelihood/likelihoodEngine.h"
#include "mcmc/Counters.h"
#include "mcmc/MetaRates.h"
#include "mcmc/Drates.h"
#include "mcmc/ProposeAlpha.h"
#include "mcmc/ProposeGlobalBranch.h"
#include "mcmc/ProposeLocalBranch.h"
#include "mcmc/ProposeNNI.h"
#include "mcmc/RunParameters.h"
#include "models/gammaDistribution.h"
#include "models/stochasticProcess.h"
#include "sequences/sequenceContainer1G.h"
#include "trees/tree.h"

// One Markov chain over the tree (topology and branch lengths) and the gamma
// shape alpha, for one alignment under a fixed replacement model. Moves are
// accepted by the Metropolis-Hastings rule on the likelihood ratio and the
// move's Hastings factor (flat priors within the moves' reflection ranges).
// In the inference phase every `thinning` steps the posterior of each
// position's rate over the gamma categories is merged into that position's
// accumulated posterior, and running means of the rates and of alpha are kept.
//
// Files: fileBase + "_res.txt" (step, log-likelihood, alpha per record),
// fileBase + "_Log.txt" (calibration), fileBase + "_trees.txt" (empty);
// "chainTree.txt" (the current tree, before each step) and "initTree.txt"
// (a given starting tree) in the working directory.
class Chain {
public:
  enum ProposeName { LOCAL_BRANCH = 1, GLOBAL_BRANCH = 2, ALPHA = 3, NNI = 4 };

  Chain(const dendrix_v1_0_0::tree& startTree, const sequenceContainer1G& sc, const stochasticProcess* sp,
        std::string fileBase, const RunParameters& options);
  Chain(const sequenceContainer1G& sc, const stochasticProcess* sp, std::string fileBase,
        const RunParameters& options);
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;
  virtual ~Chain();

  void makeBurnInSteps(int steps, int calibrationCycle);
  void resetCounters();
  void makeInferenceSteps(int steps, bool collectRates, bool normalizeRates);

  Vdouble getRates() const { return _rates; }
  double getAverageAlpha() const { return _averageAlpha; }
  int getSampleCount() const;

  // Read access for reports and tests.
  const dendrix_v1_0_0::tree& getTree() const { return _et; }
  double getLogLikelihood() const { return _logLikelihood; }
  double getCurrentAlpha() const;
  const Counters& getCounters(int index) const { return _counters[static_cast<std::size_t>(index)]; }
  const std::vector<ProposeName>& getMoveTable() const { return _moveTable; }
  const MetaRates& getAccumulated(int pos) const { return *_accumulated[static_cast<std::size_t>(pos)]; }
  const gammaDistribution& getRateDistribution() const { return *_rateDistribution; }
  double getLambda(ProposeName move) const;

private:
  void init(const stochasticProcess* sp, const std::string& fileBase, const RunParameters& options);
  void initTree(const dendrix_v1_0_0::tree& startTree);
  void setRandomTree();
  void initProposalProbs();
  ProposeName getStepType();
  bool makeSingleStep();
  bool IsNewStateAccepted(const dendrix_v1_0_0::tree& candidate, double hastings1, double hastings2,
                          ProposeName move);
  void calibrate();
  void findRates(bool normalize);
  void computeKorlin();
  void printCurrentState();
  void writeChainTree();

  gammaDistribution* processGamma() const;
  double treeLogLikelihood(const dendrix_v1_0_0::tree& et) const;
  Proposal& moveOf(ProposeName move);
  void checkInput() const;

  sequenceContainer1G _sc;
  std::unique_ptr<stochasticProcess> _sp;
  dendrix_v1_0_0::tree _et;
  dendrix_v1_0_0::tree _candidate;  // the proposed tree of a step, reused from step to step
  std::unique_ptr<gammaDistribution> _rateDistribution;
  int _samplingInterval;
  ProposeAlpha _proposeAlpha;
  ProposeGlobalBranch _proposeGlobalBranch;
  ProposeLocalBranch _proposeLocalBranch;
  ProposeNNI _proposeNNI;
  std::vector<Counters> _counters;
  int _sampleCount = 0;
  std::vector<ProposeName> _moveTable;
  std::vector<std::unique_ptr<MetaRates>> _accumulated;
  std::vector<std::unique_ptr<Drates>> _current;
  Vdouble _rates;
  Vdouble _currentRates;
  double _averageAlpha = 0.0;
  double _logLikelihood = 0.0;
  bool _stateChanged = true;
  std::ofstream _resFile;
  std::ofstream _logFile;
  std::ofstream _treesFile;
  std::string _fileBase;  // prefix of the three files above
  // Likelihoods of this chain's alignment; its buffers persist across steps.
  std::unique_ptr<likelihoodEngine> _engine;
  Vdouble _categoryRates;
  VVdouble _positionL;
  // chainTree.txt stays open: every step overwrites it from offset 0 and
  // cuts it to the new length, so it holds the same text as if rewritten.
  int _chainTreeFd = -1;
  std::string _chainTreeText;
  std::ostringstream _chainTreeStream;
};

#endif
