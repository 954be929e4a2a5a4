#ifndef VANTREL_MCMC_CHAIN_H
#define VANTREL_MCMC_CHAIN_H

#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/definitions.h"
#include "common/progressSink.h"
#include "likelihood/likelihoodEngine.h"
#include "mcmc/Counters.h"
#include "mcmc/MetaRates.h"
#include "mcmc/Drates.h"
#include "mcmc/chainOutput.h"
#include "mcmc/moveList.h"
#include "mcmc/samplerSettings.h"
#include "models/gammaDistribution.h"
#include "models/stochasticProcess.h"
#include "sequences/sequenceContainer1G.h"
#include "trees/tree.h"

// One Markov chain over the tree (topology and branch lengths) and the gamma
// shape alpha, for one alignment under a fixed replacement model. Each step
// draws one move of the chain's moveList and accepts it by the
// Metropolis-Hastings rule on the likelihood ratio and the move's Hastings
// factor (flat priors within the moves' reflection ranges); a rejected move
// leaves the state exactly as it was. In the inference phase every
// `thinning` steps the posterior of each position's rate over the gamma
// categories is merged into that position's accumulated posterior, and
// running means of the rates and of alpha are kept.
//
// The chain writes no file and no text itself: what it records goes to the
// attached chainOutput (none: nothing is written), its progress ("." per
// step, "alpha = <alpha>" per sample) and notes to the given progressSink
// (none: silent). Every random draw comes from the calling thread's zorRandom
// stream, so chains on different threads are independent.
class Chain {
public:
  Chain(const dendrix_v1_0_0::tree& startTree, const sequenceContainer1G& sc, const stochasticProcess* sp,
        const samplerSettings& settings, std::unique_ptr<chainOutput> output = nullptr,
        progressSink* progress = nullptr);
  Chain(const sequenceContainer1G& sc, const stochasticProcess* sp, const samplerSettings& settings,
        std::unique_ptr<chainOutput> output = nullptr, progressSink* progress = nullptr);
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;
  virtual ~Chain();

  void makeBurnInSteps(int steps, int calibrationCycle);
  void resetCounters();
  void makeInferenceSteps(int steps, bool collectRates, bool normalizeRates);
  // While the flag is set the chain makes no further step: each phase call
  // returns at its next step boundary (after its closing records). Null: none.
  void watchStop(const std::atomic<bool>* stop) { _stop = stop; }
  // The run is complete: the attached output gives its files their names.
  void finishOutput() { _output->finish(); }

  Vdouble getRates() const { return _rates; }
  double getAverageAlpha() const { return _averageAlpha; }
  int getSampleCount() const;

  // Read access for reports and tests.
  const dendrix_v1_0_0::tree& getTree() const { return _et; }
  double getLogLikelihood() const { return _logLikelihood; }
  double getCurrentAlpha() const;
  // Every step of the phase, whatever the move.
  const Counters& getStepCounters() const { return _steps; }
  const moveList& getMoves() const { return _moves; }
  // The move of the given log name ("alpha", "local", "global", "NNI").
  const Proposal& getMove(const std::string& logName) const;
  const MetaRates& getAccumulated(int pos) const { return *_accumulated[static_cast<std::size_t>(pos)]; }
  // The rate posterior of position pos at the last sample (scaled as it was
  // merged): what the chain added to getAccumulated(pos) at that sample.
  const Drates& getSamplePosterior(int pos) const { return *_current[static_cast<std::size_t>(pos)]; }
  const gammaDistribution& getRateDistribution() const;

private:
  void init(const stochasticProcess* sp, const samplerSettings& settings);
  void initTree(const dendrix_v1_0_0::tree& startTree);
  void setRandomTree();
  bool makeSingleStep();
  bool IsNewStateAccepted(const dendrix_v1_0_0::tree& candidate, double hastings1, double hastings2,
                          Proposal& move);
  void calibrate();
  void findRates(bool normalize);
  void computeKorlin();
  void printCurrentState();
  bool stopRequested() const { return _stop != nullptr && _stop->load(std::memory_order_relaxed); }

  gammaDistribution* processGamma() const;
  gammaDistribution& rateDistribution() const;
  double treeLogLikelihood(const dendrix_v1_0_0::tree& et) const;
  void checkInput() const;

  sequenceContainer1G _sc;
  std::unique_ptr<stochasticProcess> _sp;
  dendrix_v1_0_0::tree _et;
  dendrix_v1_0_0::tree _candidate;  // the proposed tree of a step, reused from step to step
  // The site-rate categories for the posteriors, at the current alpha. An
  // accepted alpha is only noted (_rateAlpha); the categories are made when
  // they are read (rateDistribution()), from that alpha alone, so they are
  // those every acceptance would have made.
  mutable std::unique_ptr<gammaDistribution> _rateDistribution;
  mutable double _rateAlpha = 0.0;
  mutable bool _rateAlphaPending = false;
  // The process's categories before an alpha move, put back on rejection.
  gammaDistribution _savedGamma{1.0, 1};
  int _samplingInterval;
  moveList _moves;
  Counters _steps;
  int _sampleCount = 0;
  std::vector<std::unique_ptr<MetaRates>> _accumulated;
  std::vector<std::unique_ptr<Drates>> _current;
  Vdouble _rates;
  Vdouble _currentRates;
  double _averageAlpha = 0.0;
  double _logLikelihood = 0.0;
  bool _stateChanged = true;
  std::unique_ptr<chainOutput> _output;
  progressSink* _progress;
  std::ostringstream _text;  // the texts of progress lines, reused
  const std::atomic<bool>* _stop = nullptr;
  // Likelihoods of this chain's alignment; its buffers persist across steps.
  std::unique_ptr<likelihoodEngine> _engine;
  Vdouble _categoryRates;
  VVdouble _positionL;
};

#endif
