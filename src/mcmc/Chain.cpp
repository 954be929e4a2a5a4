/*
 * Runs a Metropolis-Hastings chain over a tree and the gamma shape alpha, from checking the input
 * to averaging site rates. Construction settles the tree, then init draws alpha and computes the
 * first likelihood, against which the first step is judged. Burn-in and inference share
 * makeSingleStep and differ in what they do between steps: burn-in tunes the moves, inference
 * merges posteriors and updates means. The step counter drives calibration, sampling and the
 * recorded step number, so resetCounters between the phases restarts all three. The process in _sp
 * and the separate rate categories both follow the current alpha, the latter only when read.
 */
#include "mcmc/Chain.h"

#include <cmath>
#include <set>
#include <sstream>
#include <utility>

#include "common/VantrelUtils.h"
#include "common/errorMsg.h"
#include "common/zorRandom.h"
#include "mcmc/DrateDiscrete.h"
#include "mcmc/MRateDiscrete.h"
#include "trees/nj.h"

using dendrix_v1_0_0::tree;

// The process behind sp is copied in init, while progress is kept as a plain pointer, so the sink
// must outlive the chain.
Chain::Chain(const tree& startTree, const sequenceContainer1G& sc, const stochasticProcess* sp,
             const samplerSettings& settings, std::unique_ptr<chainOutput> output, progressSink* progress)
    : _sc(sc),
      _samplingInterval(settings.thinning),
      _moves(moveList::standard()),
      _output(output != nullptr ? std::move(output) : std::make_unique<chainOutput>()),
      _progress(progress != nullptr ? progress : &silentProgress()) {
  checkInput();
  initTree(startTree);
  init(sp, settings);
}

Chain::Chain(const sequenceContainer1G& sc, const stochasticProcess* sp, const samplerSettings& settings,
             std::unique_ptr<chainOutput> output, progressSink* progress)
    : _sc(sc),
      _samplingInterval(settings.thinning),
      _moves(moveList::standard()),
      _output(output != nullptr ? std::move(output) : std::make_unique<chainOutput>()),
      _progress(progress != nullptr ? progress : &silentProgress()) {
  checkInput();
  // Draws from the random stream before init draws alpha; swapping the two would give another
  // chain from the same stream.
  setRandomTree();
  init(sp, settings);
}

Chain::~Chain() = default;

// Duplicate names would make the matching of leaves to sequences ambiguous, and later code reads
// _accumulated[0], which needs at least one position.
void Chain::checkInput() const {
  if (_sc.seqLen() == 0)
    errorMsg::reportError("The alignment has no positions: there are no site rates to estimate", 1);
  std::set<std::string> names;
  for (int id = 0; id < _sc.numberOfSeqs(); ++id) {
    const std::string& name = _sc[id].name();
    if (!names.insert(name).second)
      errorMsg::reportError("The alignment holds more than one sequence named \"" + name +
                                "\": sequence names must be distinct",
                            1);
  }
}

// Builds the start by neighbor joining on random distances. Each unordered pair gets one draw,
// stored in both halves to keep the matrix symmetric with a zero diagonal: 4 sequences take 6
// draws.
void Chain::setRandomTree() {
  const int n = _sc.numberOfSeqs();
  VVdouble distances(static_cast<std::size_t>(n), Vdouble(static_cast<std::size_t>(n), 0.0));
  for (int j = 0; j < n; ++j) {
    for (int k = j + 1; k < n; ++k) {
      const double x = zorRandom::giveUniformBelow(2.0);
      distances[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)] = x;
      distances[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)] = x;
    }
  }
  std::vector<std::string> names;
  for (int id = 0; id < n; ++id) names.push_back(_sc[id].name());
  _et = NJalg().computeNJtree(distances, names);
}

void Chain::initTree(const tree& startTree) {
  _et = startTree;
  // Every leaf must name one sequence, and every sequence one leaf.
  std::vector<tree::nodeP> leaves;
  _et.getAllLeaves(leaves, _et.getRoot());
  std::set<std::string> seen;
  for (const tree::nodeP leaf : leaves) {
    _sc.getId(leaf->name(), true);
    if (!seen.insert(leaf->name()).second)
      errorMsg::reportError("The starting tree names the sequence \"" + leaf->name() + "\" at more than one leaf", 1);
  }
  // With the duplicate check above, this makes leaves and sequences correspond one to one.
  for (int id = 0; id < _sc.numberOfSeqs(); ++id) {
    if (seen.count(_sc[id].name()) == 0)
      errorMsg::reportError("The sequence \"" + _sc[id].name() + "\" is not a leaf of the starting tree", 1);
  }
  if (!_et.WithBranchLength()) {
    std::vector<tree::nodeP> nodes;
    _et.getAllNodes(nodes, _et.getRoot());
    for (const tree::nodeP node : nodes) {
      // The root has no branch above it, so it gets no length and uses no draw.
      if (node->father() == nullptr) continue;
      double x = zorRandom::giveUniformBelow(2.0);
      // The draw can be exactly 0; a tiny positive length stands in for it.
      if (x == 0.0) x = 1e-6;
      node->setDisToFather(x);
    }
  }
  _output->startingTree(_et);
}

void Chain::init(const stochasticProcess* sp, const samplerSettings& settings) {
  _averageAlpha = 0.0;
  _sampleCount = 0;
  _stateChanged = true;
  _moves.setNotes(*_progress);

  const std::size_t positions = static_cast<std::size_t>(_sc.seqLen());
  _rates.assign(positions, 0.0);
  _currentRates.assign(positions, 0.0);
  _current.clear();
  _accumulated.clear();
  for (std::size_t p = 0; p < positions; ++p) {
    _current.push_back(std::make_unique<DrateDiscrete>());
    _accumulated.push_back(std::make_unique<MRateDiscrete>());
  }

  // The chain changes alpha in its own copy, leaving the caller's process as it was.
  _sp = std::make_unique<stochasticProcess>(*sp);
  _engine = std::make_unique<likelihoodEngine>(_sc);

  const double a0 = zorRandom::giveUniformBelow(2.0);
  processGamma()->setAlpha(a0);
  _rateDistribution = std::make_unique<gammaDistribution>(a0, settings.numberOfCategories);
  // Both gamma objects were just given a0, so no update is outstanding.
  _rateAlphaPending = false;

  // Needs the engine and the process's alpha in place. The keep call then marks this evaluation as
  // the current state's, as an acceptance does later.
  _logLikelihood = treeLogLikelihood(_et);
  _engine->keep();

  _output->start();
}

// The cast is unchecked: the process given to the constructor must carry a gammaDistribution.
gammaDistribution* Chain::processGamma() const { return static_cast<gammaDistribution*>(_sp->distr()); }

// Applies a noted alpha on first read. If three alpha moves are accepted between two samples,
// setAlpha runs once here, with the last value, instead of three times. The members are mutable so
// that const readers can trigger this.
gammaDistribution& Chain::rateDistribution() const {
  if (_rateAlphaPending) {
    _rateDistribution->setAlpha(_rateAlpha);
    _rateAlphaPending = false;
  }
  return *_rateDistribution;
}

const gammaDistribution& Chain::getRateDistribution() const { return rateDistribution(); }

double Chain::getCurrentAlpha() const { return processGamma()->getAlpha(); }

// Evaluates under whatever alpha _sp holds at the time, so a proposed alpha must be set there
// before the call.
double Chain::treeLogLikelihood(const tree& et) const {
  return _engine->treeLogLikelihood(et, *_sp, nullptr);
}

const Proposal& Chain::getMove(const std::string& logName) const {
  const Proposal* move = _moves.find(logName);
  if (move == nullptr) errorMsg::reportError("The chain has no move named " + logName, 1);
  return *move;
}

// Tree moves and alpha moves restore the old state differently: the first propose on a copy of the
// tree, the second change the process in place and put the saved categories back.
bool Chain::makeSingleStep() {
  _output->stepStarts(_et);
  Proposal& move = _moves.draw();
  const double oldAlpha = getCurrentAlpha();
  bool accepted = false;
  if (move.changesTree()) {
    // The move works on a copy; the current tree changes only on acceptance.
    _candidate = _et;
    double alpha = oldAlpha;
    const double hastings = move.proposeNewState(_candidate, alpha, Proposal::SCALING);
    accepted = IsNewStateAccepted(_candidate, hastings, 1.0, move);
    if (accepted) _et = _candidate;
  } else {
    // A move of alpha alone: the tree is left as it is, alpha restored on
    // rejection.
    double newAlpha = oldAlpha;
    const double hastings = move.proposeNewState(_et, newAlpha, Proposal::SCALING);
    // The categories of oldAlpha are kept rather than made again on
    // rejection: setAlpha depends on the shape alone.
    _savedGamma = *processGamma();
    // Must come before the acceptance test, which computes the new likelihood from the process.
    processGamma()->setAlpha(newAlpha);
    accepted = IsNewStateAccepted(_et, hastings, 1.0, move);
    if (accepted) {
      // Only the process has the new alpha so far; the posterior categories catch up in
      // rateDistribution().
      _rateAlpha = newAlpha;
      _rateAlphaPending = true;
    } else {
      *processGamma() = _savedGamma;
    }
  }
  if (accepted) _stateChanged = true;
  _progress->progress(".");
  return accepted;
}

// Accepts when exp(newL - old) times the Hastings factors exceeds a uniform draw. A log-likelihood
// lower by 1 with factors of 1 gives about 0.37, so a draw of 0.3 accepts and 0.5 rejects. A ratio
// that is not a number compares false and rejects. The draw is made even when the ratio is above
// 1, so the outcome does not change how much of the stream is used here.
bool Chain::IsNewStateAccepted(const tree& candidate, double hastings1, double hastings2, Proposal& move) {
  const double newL = treeLogLikelihood(candidate);
  const double ratio = std::exp(newL - _logLikelihood) * hastings2 * hastings1;
  const double u = zorRandom::giveUniformFraction();
  const bool accepted = ratio > u;
  if (accepted) {
    _logLikelihood = newL;
    // The candidate's partial likelihoods are now the current state's.
    _engine->keep();
  }
  move.counters().update(accepted);
  _steps.update(accepted);
  return accepted;
}

void Chain::calibrate() {
  std::ostream& log = _output->log();
  // Each move is calibrated in turn; afterwards only the chain's recent counts are cleared here.
  // Its totals must run on, because the burn-in loop tests them against the cycle.
  for (std::size_t i = 0; i < _moves.size(); ++i) _moves[i].calibrate(log);
  _steps.zeroCounters();
  log << "step= " << _steps.getTotalProposals() << '\n';
}

// The cycle and the sampling interval are divisors here and must not be 0. Both are tested against
// the total step count rather than i, so a second call without a reset continues the rhythm of the
// first. The summaries and the phase end are written even after a stop or with no steps.
void Chain::makeBurnInSteps(int steps, int calibrationCycle) {
  for (int i = 0; i < steps && !stopRequested(); ++i) {
    makeSingleStep();
    const int s = _steps.getTotalProposals();
    if (s % calibrationCycle == 0) calibrate();
    if (s % _samplingInterval == 0) printCurrentState();
  }
  std::ostream& log = _output->log();
  log << "------------------------------------------" << '\n' << '\n';
  for (std::size_t i = 0; i < _moves.size(); ++i) _moves[i].writeSummary(log);
  _output->phaseEnds(true);
}

void Chain::resetCounters() {
  _steps.resetCounters();
  for (std::size_t i = 0; i < _moves.size(); ++i) _moves[i].counters().resetCounters();
}

// Only steps whose total count is a multiple of the interval are samples: with an interval of 10,
// steps 1 to 9 just move the chain.
void Chain::makeInferenceSteps(int steps, bool collectRates, bool normalizeRates) {
  for (int i = 0; i < steps && !stopRequested(); ++i) {
    makeSingleStep();
    if (_steps.getTotalProposals() % _samplingInterval != 0) continue;
    ++_sampleCount;
    if (collectRates) {
      // Without an accepted step since the last sample the existing posteriors are reused, but
      // they are still merged below, since a state the chain stays in must count again.
      if (_stateChanged) findRates(normalizeRates);
      _text.str(std::string());
      _text << "alpha = " << getCurrentAlpha() << '\n';
      _progress->progress(_text.view());
      for (std::size_t p = 0; p < _accumulated.size(); ++p) _accumulated[p]->addDRate(_current[p].get());
      // Read after the merge, so that the weight includes this sample in the running mean of the
      // rates.
      const double w = static_cast<double>(_accumulated[0]->getWeight());
      for (std::size_t p = 0; p < _rates.size(); ++p) _rates[p] = ((w - 1.0) * _rates[p] + _currentRates[p]) / w;
    }
    const double n = static_cast<double>(_sampleCount);
    // Running mean without stored samples: a mean of 0.8 over 3 samples and a current alpha of 1.2
    // give (3 * 0.8 + 1.2) / 4 = 0.9. The count was raised first, so n is at least 1.
    _averageAlpha = ((n - 1.0) * _averageAlpha + getCurrentAlpha()) / n;
    printCurrentState();
    _stateChanged = false;
  }
  _output->phaseEnds(false);
}

void Chain::findRates(bool normalize) {
  computeKorlin();
  for (std::size_t p = 0; p < _current.size(); ++p) _currentRates[p] = _current[p]->getExpectation();
  if (normalize) {
    const double factor = VantrelUtils::scaleVec(_currentRates, 1.0);
    // The factor found for the rates is applied to the posteriors too, keeping both on one scale.
    // It does not build up over samples, because setProb loads the unscaled category rates each
    // time.
    for (const auto& posterior : _current) posterior->scale(factor);
  }
}

// Gives each position its posterior over the rate categories by Bayes' rule: likelihood times
// category probability, divided by the sum. Likelihoods 0.2 and 0.6 with probabilities of 0.5 each
// give 0.1 and 0.3, hence 0.25 and 0.75.
void Chain::computeKorlin() {
  const gammaDistribution& rateCategories = rateDistribution();
  const int k = rateCategories.categories();
  _categoryRates.resize(static_cast<std::size_t>(k));
  for (int j = 0; j < k; ++j) {
    double r = rateCategories.rates(j);
    // Replaces a zero rate for the likelihood computation alone; setProb reads the distribution
    // itself, so the posterior keeps the 0.
    if (r == 0.0) r = 1e-6;
    _categoryRates[static_cast<std::size_t>(j)] = r;
  }
  _engine->positionLikelihoods(_et, *_sp, _categoryRates, _positionL);
  Vdouble probs(static_cast<std::size_t>(k));
  for (std::size_t p = 0; p < _current.size(); ++p) {
    for (int j = 0; j < k; ++j) {
      const double r = _categoryRates[static_cast<std::size_t>(j)];
      // A negative rate is only reported; the computation goes on with it.
      if (r < 0.0) {
        _text.str(std::string());
        _text << "negative rate!!!!  r = " << r << '\n' << "alpha = " << getCurrentAlpha() << '\n';
        _progress->note(_text.view());
      }
      // Position likelihoods may carry a power of two common to the
      // position; it cancels in the normalisation below.
      probs[static_cast<std::size_t>(j)] = _positionL[p][static_cast<std::size_t>(j)] * rateCategories.ratesProb(j);
    }
    double sum = 0.0;
    for (const double prob : probs) sum += prob;
    for (double& prob : probs) prob /= sum;
    _current[p]->setProb(probs, &rateCategories);
  }
}

void Chain::printCurrentState() {
  _output->record(_steps.getTotalProposals(), _logLikelihood, getCurrentAlpha());
}

// This is the weight of the merged posteriors; _sampleCount, the divisor for alpha, also counts
// samples taken without collecting rates.
int Chain::getSampleCount() const { return _accumulated[0]->getWeight(); }
