#ifndef VANTREL_MCMC_MULTICHAIN_H
#define VANTREL_MCMC_MULTICHAIN_H

#include <memory>
#include <string>
#include <vector>

#include "common/definitions.h"
#include "mcmc/Chain.h"
#include "mcmc/RunParameters.h"

// Several independent chains on one alignment and process. All burn-ins run
// first, chain by chain; then the chains advance in turn, block by block, until
// the step limit or until the rates averaged over the chains have stayed
// within the tolerance of a reference for convergenceSteps inference steps.
class MultiChain {
public:
  MultiChain(const dendrix_v1_0_0::tree& startTree, int numberOfChains, const sequenceContainer1G& sc,
             const stochasticProcess* sp, std::string outDir, const RunParameters& options);
  MultiChain(int numberOfChains, const sequenceContainer1G& sc, const stochasticProcess* sp, std::string outDir,
             const RunParameters& options);
  MultiChain(const MultiChain&) = delete;
  MultiChain& operator=(const MultiChain&) = delete;
  virtual ~MultiChain();

  // outDir + "chain" + i, for i = 0 .. n - 1.
  static std::vector<std::string> getChainsFileNames(int n, const std::string& outDir);

  void runChains(int burnInSteps, int inferenceSteps);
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

  // The convergence test's reference, kept for the whole process.
  static const Vdouble& getReferenceRates();
  static int getCollectedRefRatesStep();

private:
  std::vector<std::unique_ptr<Chain>> _chains;
  const RunParameters& _options;
};

#endif
