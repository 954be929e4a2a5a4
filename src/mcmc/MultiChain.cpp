/*
 * Builds a set of chains, runs their burn-ins and then their inference in blocks, and decides
 * after each block whether to stop. Control passes from runInference() to IsChainsLimit(), which
 * asks first for enough samples, then, if so configured, for correlated chains, and last for
 * steady averaged rates. That last test carries state from block to block: the reference rates and
 * the step at which they were taken. Several methods read chain 0 directly, so both constructors
 * insist on at least one chain.
 */
#include "mcmc/MultiChain.h"

#include <cmath>

#include "common/VantrelUtils.h"
#include "common/errorMsg.h"
#include "common/someUtil.h"

namespace {

void checkNumberOfChains(int numberOfChains) {
  if (numberOfChains < 1)
    errorMsg::reportError("The number of chains must be at least 1, but it is " + int2string(numberOfChains), 1);
}

}  // namespace

namespace {

// The factory is tested before the call because the constructors' default argument is an empty
// one; the chain then gets a null output.
std::unique_ptr<chainOutput> outputOf(const chainOutputFactory& outputs, int index, const std::string& fileBase) {
  return outputs ? outputs(index, fileBase) : nullptr;
}

}  // namespace

MultiChain::MultiChain(const dendrix_v1_0_0::tree& startTree, int numberOfChains, const sequenceContainer1G& sc,
                       const stochasticProcess* sp, const samplerSettings& settings,
                       const chainOutputFactory& outputs, progressSink* progress)
    : _settings(settings) {
  checkNumberOfChains(numberOfChains);
  const std::vector<std::string> names = getChainsFileNames(numberOfChains, settings.outDir);
  for (int i = 0; i < numberOfChains; ++i)
    _chains.push_back(std::make_unique<Chain>(startTree, sc, sp, settings,
                                              outputOf(outputs, i, names[static_cast<std::size_t>(i)]), progress));
}

MultiChain::MultiChain(int numberOfChains, const sequenceContainer1G& sc, const stochasticProcess* sp,
                       const samplerSettings& settings, const chainOutputFactory& outputs, progressSink* progress)
    : _settings(settings) {
  checkNumberOfChains(numberOfChains);
  const std::vector<std::string> names = getChainsFileNames(numberOfChains, settings.outDir);
  for (int i = 0; i < numberOfChains; ++i)
    _chains.push_back(
        std::make_unique<Chain>(sc, sp, settings, outputOf(outputs, i, names[static_cast<std::size_t>(i)]), progress));
}

// Releases the chains in index order, an order the vector's own destructor does not promise.
MultiChain::~MultiChain() {
  for (auto& chain : _chains) chain.reset();
}

std::vector<std::string> MultiChain::getChainsFileNames(int n, const std::string& outDir) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back(outDir + "chain" + int2string(i));
  return names;
}

void MultiChain::watchStop(const std::atomic<bool>* stop) {
  for (auto& chain : _chains) chain->watchStop(stop);
}

void MultiChain::finishOutputs() {
  for (auto& chain : _chains) chain->finishOutput();
}

void MultiChain::runChains(int burnInSteps, int inferenceSteps) {
  runBurnIn(burnInSteps);
  runInference(inferenceSteps);
}

void MultiChain::runBurnIn(int burnInSteps) {
  for (auto& chain : _chains) {
    chain->makeBurnInSteps(burnInSteps, _settings.calibrationCycle);
    // The reset comes after the chain's last burn-in step and before its first inference step, so
    // that the two phases are counted apart.
    chain->resetCounters();
  }
}

void MultiChain::runInference(int total) {
  int done = 0;
  while (done < total) {
    const int n = computeHowManyInferenceStepsToDo(done, total);
    // Every chain is asked for the same n before the test below, so the chains are compared after
    // equal numbers of requested steps.
    for (auto& chain : _chains) chain->makeInferenceSteps(n, _settings.collectRates, _settings.normalizeRates);
    done += n;
    if (IsChainsLimit(done)) break;
  }
}

int MultiChain::computeHowManyInferenceStepsToDo(int done, int total) const {
  const int block = _settings.stepsBetweenConvergenceChecks;
  // Cuts the last block to what is left: with blocks of 100 and a total of 250 the calls give 100,
  // 100 and 50.
  return (done + block > total) ? total - done : block;
}

bool MultiChain::isEnoughInferenceSteps() const {
  // Counts collected samples, not steps, and lets chain 0 stand for the others, which are asked
  // for the same steps.
  return _chains[0]->getSampleCount() >= _settings.minInferenceSamples;
}

bool MultiChain::IsChainsLimit(int done) {
  if (!isEnoughInferenceSteps()) return false;
  // While the correlation test fails, the rate test is not run, so the reference and its step stay
  // as they were.
  if (_settings.useCorrelationTest) return correlationTest() && checkIfRatesOfChainsConverged(done);
  return checkIfRatesOfChainsConverged(done);
}

bool MultiChain::checkIfRatesOfChainsConverged(int done) {
  if (!_referenceCreated) {
    // An average of 0 or more lies at least 1 away from -1, so with a tolerance below 1 the first
    // test fails and stores real averages.
    _referenceRates.assign(_chains[0]->getRates().size(), -1.0);
    _referenceCreated = true;
  }
  const Vdouble avg = getAverageRatesAllChains();
  for (std::size_t i = 0; i < avg.size(); ++i) {
    const double reference_i = i < _referenceRates.size() ? _referenceRates[i] : -1.0;
    // One position outside the tolerance is enough to replace the whole reference and restart the
    // wait from this step.
    if (std::fabs(avg[i] - reference_i) > _settings.convergenceTolerance) {
      _collectedRefRatesStep = done;
      _referenceRates = avg;
      return false;
    }
  }
  // With convergenceSteps = 300 and a reference taken at step 100, the tests at 200 and 300 return
  // false and the one at 400 returns true.
  return done - _collectedRefRatesStep >= _settings.convergenceSteps;
}

bool MultiChain::correlationTest() const {
  for (std::size_t i = 0; i < _chains.size(); ++i) {
    // Starting at i + 1 compares each pair once; a single chain has no pair and passes.
    for (std::size_t j = i + 1; j < _chains.size(); ++j) {
      const double c = VantrelUtils::calcCorrelationCoefficient(_chains[i]->getRates(), _chains[j]->getRates());
      if (c < _settings.minChainsCorrelation) return false;
    }
  }
  return true;
}

Vdouble MultiChain::getAverageRatesAllChains() const {
  if (_chains.empty())
    errorMsg::reportError("number of chains is smaller than 1 in MultiChain::getAverageRatesAllChains", 1);
  if (_chains.size() == 1) return _chains[0]->getRates();
  Vdouble average = _chains[0]->getRates();
  for (std::size_t i = 1; i < _chains.size(); ++i) {
    const Vdouble rates = _chains[i]->getRates();
    // The length comes from chain 0, so the other chains must hold at least as many rates.
    for (std::size_t j = 0; j < average.size(); ++j) average[j] += rates[j];
  }
  for (double& value : average) value /= static_cast<double>(_chains.size());
  return average;
}

// Each chain's own average counts equally: 0.5 and 1.5 give 1.0.
double MultiChain::getAverageAlphaOverAllChains() const {
  double sum = 0.0;
  for (const auto& chain : _chains) sum += chain->getAverageAlpha();
  return sum / static_cast<double>(_chains.size());
}
