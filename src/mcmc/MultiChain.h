#ifndef VANTREL_MCMC_MULTICHAIN_H
#define VANTREL_MCMC_MULTICHAIN_H

#include <memory>
#include <string>
#include <vector>

#include "common/definitions.h"
#include "mcmc/Chain.h"
#include "common/progressSink.h"
#include "mcmc/chainOutput.h"
#include "mcmc/samplerSettings.h"

// Several independent chains on one alignment and process. All burn-ins run
// first, chain by chain; then the chains advance in turn, block by block, until
// the step limit or until the rates averaged over the chains have stayed
// within the tolerance of a reference for convergenceSteps inference steps.
// The reference belongs to the object: each run starts without one.
//
// Chain i gets the output outputs(i, settings.outDir + "chain" + i) when a
// factory is given (none: the chains write nothing), and every chain tells
// its progress to the one sink given (none: silent).
class MultiChain {
public:
  MultiChain(const dendrix_v1_0_0::tree& startTree, int numberOfChains, const sequenceContainer1G& sc,
             const stochasticProcess* sp, const samplerSettings& settings, const chainOutputFactory& outputs = {},
             progressSink* progress = nullptr);
  MultiChain(int numberOfChains, const sequenceContainer1G& sc, const stochasticProcess* sp,
             const samplerSettings& settings, const chainOutputFactory& outputs = {},
             progressSink* progress = nullptr);
  MultiChain(const MultiChain&) = delete;
  MultiChain& operator=(const MultiChain&) = delete;
  virtual ~MultiChain();

  // outDir + "chain" + i, for i = 0 .. n - 1.
  static std::vector<std::string> getChainsFileNames(int n, const std::string& outDir);

  void runChains(int burnInSteps, int inferenceSteps);
  // Every chain watches the flag (Chain::watchStop): a set flag ends the
  // running phase of each chain at its next step boundary.
  void watchStop(const std::atomic<bool>* stop);
  // The run is complete: every chain's output gives its files their names,
  // chain by chain.
  void finishOutputs();
  void runBurnIn(int burnInSteps);
  void runInference(int inferenceSteps);
  int computeHowManyInferenceStepsToDo(int done, int total) const;
  bool isEnoughInferenceSteps() const;
  bool IsChainsLimit(int done);
  bool checkIfRatesOfChainsConverged(int done);
  bool correlationTest() const;
  Vdouble getAverageRatesAllChains() const;
  double getAverageAlphaOverAllChains() const;

  int numberOfChains() const { return static_cast<int>(_chains.size()); }
  const Chain& getChain(int i) const { return *_chains[static_cast<std::size_t>(i)]; }

  // The convergence test's reference: created at this object's first test
  // (all -1), replaced whenever the averaged rates leave its tolerance.
  const Vdouble& getReferenceRates() const { return _referenceRates; }
  int getCollectedRefRatesStep() const { return _collectedRefRatesStep; }

private:
  std::vector<std::unique_ptr<Chain>> _chains;
  samplerSettings _settings;
  bool _referenceCreated = false;
  Vdouble _referenceRates;
  int _collectedRefRatesStep = 0;
};

#endif
