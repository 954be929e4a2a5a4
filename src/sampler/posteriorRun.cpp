/*
 * Runs several chain groups in blocks of steps, keeps their samples and decides after a block
 * whether the run may end. run() sizes the blocks; block() advances the chains through
 * advanceChain(), hands the samples to the observer and refreshes the status from the diagnostics.
 * A chain's task writes to its own entries of the per-chain vectors, while the status is updated
 * after the tasks have returned. Sums are kept per block of samples, so a growing burn-in drops
 * whole blocks from the front and the merged results come from those left. save() and load() carry
 * this state through a checkpoint.
 */
#include "sampler/posteriorRun.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "analysis/effectiveSampleSize.h"
#include "analysis/scaleReduction.h"
#include "common/checkpointFile.h"
#include "common/errorMsg.h"
#include "common/taskRunner.h"
#include "common/zorRandom.h"
#include "likelihood/sitePatterns.h"
#include "sampler/convergenceCheck.h"
#include "sampler/heatedChainGroup.h"
#include "trees/newickText.h"

namespace {

// Names are quoted where Newick needs it, so that the trees read back.
std::string newickOf(const dendrix_v1_0_0::tree& et) { return dendrix_v1_0_0::newickText::of(et); }

}  // namespace

posteriorRun::posteriorRun(const sequenceContainer1G& sc, const stochasticProcess& model,
                           const std::vector<dendrix_v1_0_0::tree>& starts, const posteriorSettings& chainSettings,
                           const posteriorRunSettings& runSettings)
    : _sc(sc), _settings(runSettings), _plan(runSettings.burninFraction) {
  if (_settings.chains < 1) errorMsg::reportError("posteriorRun: at least one chain is needed");
  // A single starting tree serves all the chains; otherwise chain i starts from starts[i].
  if (starts.size() != 1 && starts.size() != static_cast<std::size_t>(_settings.chains))
    errorMsg::reportError("posteriorRun: one starting tree, or one per chain, is needed");
  if (_settings.heated < 1) errorMsg::reportError("posteriorRun: at least one chain per group is needed");
  if (_settings.thin < 1 || _settings.blockSteps < 1 || _settings.burnin < 0)
    errorMsg::reportError("posteriorRun: thin and block steps must be positive, the burn-in not negative");
  const std::size_t chains = static_cast<std::size_t>(_settings.chains);
  posteriorSettings perChain = chainSettings;
  perChain.engineThreads = _settings.engineThreads();
  // The alignment's patterns, made once: every chain's engines read them.
  const auto shared = std::make_shared<const sitePatterns>(sc);
  for (std::size_t i = 0; i < chains; ++i) {
    const dendrix_v1_0_0::tree& start = starts.size() == 1 ? starts.front() : starts[i];
    // The group's seed comes from the run's seed and the chain's index, so it does not depend on
    // the thread that later runs the chain.
    _chains.push_back(std::make_unique<heatedChainGroup>(sc, model, start, _settings.startAlpha,
                                                         zorRandom::streamSeed(_settings.seed, i), _settings.heated,
                                                         _settings.heat, perChain, shared));
  }
  // The per-chain vectors get their full size in the constructor: advanceChain() holds references
  // into them while other chains run, and a later resize could leave those dangling.
  _traces.resize(chains);
  _matrices = chainSettings.matrices;
  // The first chain speaks for all of them here, since the groups are built from the same model,
  // alignment and settings.
  _parameterLabels = _chains.front()->cold().parameterLabels();
  for (trace& tr : _traces) tr.parameters.resize(_parameterLabels.size());
  const sitePatterns& patterns = _chains.front()->cold().patterns();
  // Sums are kept per pattern, and several positions may share one; this table spreads the results
  // back over the positions.
  _patternOfPosition.resize(static_cast<std::size_t>(patterns.positionCount()));
  for (int pos = 0; pos < patterns.positionCount(); ++pos)
    _patternOfPosition[static_cast<std::size_t>(pos)] = patterns.patternOfPosition(pos);
  _patternCount = static_cast<std::size_t>(patterns.patternCount());
  for (const auto& s : sc) _leafNames.push_back(s.name());
  _blocks.resize(chains);
  _sampleRates.resize(chains);
  _sampleProbs.resize(chains);
  _pending.resize(chains);
  _check = std::make_unique<convergenceCheck>(_settings.psrfLimit, _settings.essLimit);
}

// Defined here because destroying the owned groups and the check needs their complete types.
posteriorRun::~posteriorRun() = default;

// Advances chain i by count steps, pausing at the sample points to record its state. It touches
// entry i of the per-chain vectors and no other, which lets the chains run side by side. When
// stopped it returns at once and may leave samples of an unfinished block, which block() cuts
// away.
void posteriorRun::advanceChain(int i, long from, long count, const std::atomic<bool>& stop) {
  heatedChainGroup& group = *_chains[static_cast<std::size_t>(i)];
  posteriorChain& chain = group.cold();
  std::vector<posteriorSample>& pending = _pending[static_cast<std::size_t>(i)];
  trace& tr = _traces[static_cast<std::size_t>(i)];
  std::deque<sampleBlock>& blocks = _blocks[static_cast<std::size_t>(i)];
  long step = from;
  const long end = from + count;
  Vdouble& rates = _sampleRates[static_cast<std::size_t>(i)];
  VVdouble& probs = _sampleProbs[static_cast<std::size_t>(i)];
  while (step < end) {
    if (stop.load()) return;
    const bool adapting = step < _settings.burnin;
    long next;
    if (adapting) {
      // An advance stops at the end of the burn-in at the latest, so that the adapting flag holds
      // for all the steps of one call.
      next = std::min(end, _settings.burnin);
    } else {
      // the next sample: every thin steps counted from the end of the burn-in
      const long sinceBurnin = step - _settings.burnin;
      // With a burn-in of 1000 and thin 100, step 1250 gives 250 / 100 + 1 = 3 and so 1300. From
      // 1300 itself the result is 1400, so the loop moves on from a sample point.
      next = std::min(end, _settings.burnin + (sinceBurnin / _settings.thin + 1) * _settings.thin);
    }
    const long made = group.advance(next - step, adapting, &stop);
    // Fewer steps than asked are accepted as the effect of a stop; without one the chain's count
    // would no longer match the run's.
    if (made != next - step) {
      if (stop.load()) return;
      errorMsg::reportError("posteriorRun: chain " + std::to_string(i + 1) + " made " + std::to_string(made) + " of " +
                            std::to_string(next - step) + " steps");
    }
    step = next;
    // The advance may have been cut short by the end of the block, so the remainder is tested
    // again: a block ending at 1250 takes no sample there, and the next one goes on to 1300.
    // adapting still has its value from before the advance, so the step that ends the burn-in is
    // not sampled although its remainder is 0.
    if (!adapting && (step - _settings.burnin) % _settings.thin == 0) {
      // the sample's block of sums, opened by its first sample
      const long taken = static_cast<long>(tr.lnL.size());
      const std::size_t index = _plan.blockOf(taken);
      // Samples come in order, so comparing with the last block is enough; new blocks go to the
      // back and the oldest stay at the front, where block() removes them.
      if (blocks.empty() || blocks.back().index != index) {
        blocks.push_back(sampleBlock{index, std::vector<siteRatePosterior>(_patternCount), Vdouble(), Vdouble(),
                                     dendrix_v1_0_0::splitTable(_leafNames)});
      }
      sampleBlock& current = blocks.back();
      std::vector<siteRatePosterior>& sites = current.sites;
      Vdouble& categoryMass = current.categoryMass;
      Vdouble& categoryRateMass = current.categoryRateMass;
      posteriorSample s;
      s.state = step;
      s.logLikelihood = chain.logLikelihood();
      s.alpha = chain.alpha();
      s.treeLength = chain.treeLength();
      s.matrix = chain.matrix();
      chain.parameterValues(s.parameters);
      const dendrix_v1_0_0::tree& sampled = chain.currentTree();
      // The index counts from 0: with treeThin 10, samples 0, 10 and 20 carry a tree's text and
      // those between leave it empty. A treeThin of 0 writes none.
      if (_settings.treeThin > 0 && taken % _settings.treeThin == 0) s.newick = newickOf(sampled);
      // The splits are counted for each sample, whatever the thinning of the written trees.
      current.splits.add(sampled);
      chain.patternPosteriors(rates, probs);
      if (probs.size() != sites.size())
        errorMsg::reportError("posteriorRun: chain " + std::to_string(i + 1) + " gave " + std::to_string(probs.size()) +
                              " site posteriors for " + std::to_string(sites.size()) + " patterns");
      // The category rates are common to all the patterns of a sample, so their bins are worked
      // out once, outside the loop.
      const siteRatePosterior::categoryBins bins(rates);
      for (std::size_t pos = 0; pos < sites.size(); ++pos) {
        if (probs[pos].size() != rates.size())
          errorMsg::reportError("posteriorRun: chain " + std::to_string(i + 1) +
                                " gave a site posterior of the wrong number of categories");
        sites[pos].addSample(bins, probs[pos].data());
      }
      const std::size_t k = rates.size();
      // The number of categories is known once the first sample has given its rates, so a new
      // block's sums are sized here, starting from zero.
      if (categoryMass.size() != sites.size() * k) {
        categoryMass.assign(sites.size() * k, 0.0);
        categoryRateMass.assign(sites.size() * k, 0.0);
      }
      for (std::size_t pos = 0; pos < sites.size(); ++pos) {
        for (std::size_t c = 0; c < k; ++c) {
          // The cells lie pattern by pattern: with 4 categories, category 1 of pattern 2 is cell
          // 9. The second sum weights the rate by its probability, so that dividing it by the
          // first gives the category's mean rate over the samples.
          categoryMass[pos * k + c] += probs[pos][c];
          categoryRateMass[pos * k + c] += rates[c] * probs[pos][c];
        }
      }
      // The length of lnL is the sample count read at the next sample, so the traces have to grow
      // together.
      tr.lnL.push_back(s.logLikelihood);
      tr.alpha.push_back(s.alpha);
      tr.tl.push_back(s.treeLength);
      if (!_matrices.empty()) tr.matrix.push_back(s.matrix);
      for (std::size_t k = 0; k < s.parameters.size(); ++k) tr.parameters[k].push_back(s.parameters[k]);
      // The sample is moved away here, so this must stay after the pushes that read it.
      pending.push_back(std::move(s));
    }
  }
}

// Runs one block on all the chains, then does the shared work: handing over samples, dropping old
// sums, refreshing the status. A failure is held back until the traces have been cut, and then
// thrown on to the caller.
void posteriorRun::block(long from, long count, bool verdict, posteriorRunObserver& observer,
                         const std::atomic<bool>* stop) {
  std::atomic<bool> never{false};
  const std::atomic<bool>& outer = stop != nullptr ? *stop : never;
  std::exception_ptr failure;
  try {
    taskRunner::run(chains(), _settings.chainThreads(), [&](int i, const std::atomic<bool>& halt) {
      // the run's own stop flag ends a block early too
      if (outer.load()) return;
      advanceChain(i, from, count, halt);
    }, _settings.wholeBlocks);
  } catch (...) {
    failure = std::current_exception();
  }
  // Samples of a failed block are incomplete across the chains: only whole
  // blocks are handed over, so every chain's outputs end at the same state.
  // The traces are cut back to the complete blocks; the site posteriors of
  // the chains that finished the failed block keep its samples, so after a
  // failure they are not a result (see run()).
  if (failure || outer.load()) {
    for (auto& pending : _pending) pending.clear();
    // The status is not updated until a block is whole, so it still holds the count before this
    // one. If it says 200 and two chains have reached 250 and 230, both go back to 200.
    const std::size_t complete = static_cast<std::size_t>(_status.samples);
    for (trace& tr : _traces) {
      // The min keeps resize from lengthening a trace with zeros; the matrix trace, for one, stays
      // empty when there are no matrices to choose from.
      tr.lnL.resize(std::min(tr.lnL.size(), complete));
      tr.alpha.resize(std::min(tr.alpha.size(), complete));
      tr.tl.resize(std::min(tr.tl.size(), complete));
      tr.matrix.resize(std::min(tr.matrix.size(), complete));
      for (Vdouble& values : tr.parameters) values.resize(std::min(values.size(), complete));
    }
    if (failure) std::rethrow_exception(failure);
    return;
  }
  for (int i = 0; i < chains(); ++i) {
    // Samples are handed over in the order of the chains, whichever of them finished first.
    observer.samples(i, _pending[static_cast<std::size_t>(i)]);
    _pending[static_cast<std::size_t>(i)].clear();
  }
  _status.steps = from + count;
  // A block that ends exactly at the burn-in's last step has taken no sample, so it still counts
  // as burn-in.
  _status.burnin = _status.steps <= _settings.burnin;
  // After a whole block the chains have equally many samples, so the first one's count stands for
  // the run.
  _status.samples = static_cast<long>(_traces.front().lnL.size());
  // the blocks that now lie in the first fraction go
  const std::size_t first = _plan.firstRetained(_status.samples);
  for (auto& blocks : _blocks)
    while (!blocks.empty() && blocks.front().index < first) blocks.pop_front();
  // This has to be set before blockDiagnostics(), which passes it to the check as the first sample
  // to use.
  _status.retainedStart = _plan.retainedStart(_status.samples);
  _status.logLikelihood = _chains.front()->cold().logLikelihood();
  _status.alpha = _chains.front()->cold().alpha();
  if (!_status.burnin) {
    _status.quantities = blockDiagnostics(verdict);
    _status.sites = siteRateAgreement();
    // An unwatched quantity cannot hold the run back; the watched ones and the site rates must all
    // pass.
    _status.converged = _status.sites.passed &&
                        std::all_of(_status.quantities.begin(), _status.quantities.end(),
                                    [](const quantityDiagnostics& q) { return !q.watched || q.passed; });
  }
  observer.blockDone(_status);
}

// Runs blocks until the limit, convergence, a stop or the observer ends them. fixedSteps counts
// from the end of the burn-in, while maxSteps includes it: with a burn-in of 1000, 5000 fixed
// steps end at 6000 and 5000 most steps at 5000. A fixed run does not end on convergence.
void posteriorRun::run(posteriorRunObserver& observer, const std::atomic<bool>* stop) {
  const bool fixed = _settings.fixedSteps >= 0;
  const long limit = fixed ? _settings.burnin + _settings.fixedSteps : std::max(_settings.maxSteps, _settings.burnin);
  // The count starts from the status, so a run restored by load() goes on where it was saved.
  long done = _status.steps;
  // a loaded run that had converged is done
  if (!fixed && !_status.burnin && _status.converged) return;
  while (done < limit) {
    if (stop != nullptr && stop->load()) return;
    // blocks of the burn-in end at its end, so the sampling starts on a block
    long count = std::min(_settings.blockSteps, limit - done);
    // With a burn-in of 2500 and blocks of 1000, the burn-in is run as 1000, 1000 and 500.
    if (done < _settings.burnin) count = std::min(count, _settings.burnin - done);
    // A fixed run asks for the verdict at its last block alone, since the blocks before it cannot
    // end it by converging.
    block(done, count, !fixed || done + count == limit, observer, stop);
    // A stopped block has left the status as it was, so its steps must not be counted, nor the old
    // status judged again.
    if (stop != nullptr && stop->load()) return;
    done += count;
    if (!fixed && !_status.burnin && _status.converged) return;
    // The observer is asked after the convergence test, so a run that ends by converging does not
    // reach this call.
    if (observer.endHere(_status)) return;
  }
}

// Gives the share of the retained samples, pooled over the chains, that used each matrix. Two
// chains with 100 retained samples each, 150 of them on matrix 0, give it 0.75. With no samples
// the shares stay 0.
Vdouble posteriorRun::matrixProbabilities() const {
  Vdouble shares(_matrices.size(), 0.0);
  double samples = 0.0;
  const std::size_t start = static_cast<std::size_t>(retainedStart());
  for (const trace& tr : _traces) {
    for (std::size_t s = start; s < tr.matrix.size(); ++s) {
      shares[static_cast<std::size_t>(tr.matrix[s])] += 1.0;
      samples += 1.0;
    }
  }
  if (samples > 0.0)
    for (double& p : shares) p /= samples;
  return shares;
}

// Works out the figures from the retained part of the whole traces, in the order lnL, alpha, TL,
// then the model's parameters. blockDiagnostics() gives the same order, so its callers need not
// know which of the two answered.
std::vector<quantityDiagnostics> posteriorRun::diagnostics() const {
  std::vector<quantityDiagnostics> result;
  const auto figures = [&](const std::string& name, const auto& traceOf, bool watched) {
    quantityDiagnostics q;
    q.name = name;
    q.watched = watched;
    VVdouble traces;
    const std::size_t start = static_cast<std::size_t>(retainedStart());
    for (const trace& tr : _traces) {
      const Vdouble& whole = traceOf(tr);
      // The min keeps the first iterator within a trace shorter than the start, which then gives
      // an empty range.
      traces.emplace_back(whole.begin() + static_cast<std::ptrdiff_t>(std::min(start, whole.size())), whole.end());
    }
    q.ess = effectiveSampleSize::summedOverChains(traces);
    q.psrf = std::numeric_limits<double>::quiet_NaN();
    // The comparison needs at least two chains with two samples each; otherwise the figure stays
    // NaN.
    if (traces.size() >= 2 && traces.front().size() >= 2) q.psrf = scaleReduction::psrf(traces);
    if (!watched) {  // a constant, for a fixed tree: no figures
      q.ess = q.psrf = std::numeric_limits<double>::quiet_NaN();
      result.push_back(q);
      return;
    }
    // A single chain is judged by its effective sample size alone. With several chains a NaN
    // compares false, so a missing figure does not pass.
    const bool psrfPassed = traces.size() < 2 || q.psrf <= _settings.psrfLimit;
    q.passed = psrfPassed && q.ess >= _settings.essLimit;
    result.push_back(q);
  };
  figures("lnL", [](const trace& tr) -> const Vdouble& { return tr.lnL; }, true);
  figures("alpha", [](const trace& tr) -> const Vdouble& { return tr.alpha; }, true);
  figures("TL", [](const trace& tr) -> const Vdouble& { return tr.tl; }, _settings.watchTreeLength);
  // Every continuous parameter of the model is watched too.
  for (std::size_t k = 0; k < _parameterLabels.size(); ++k)
    figures(_parameterLabels[k], [k](const trace& tr) -> const Vdouble& { return tr.parameters[k]; }, true);
  return result;
}

std::vector<quantityDiagnostics> posteriorRun::blockDiagnostics(bool verdict) {
  std::vector<convergenceCheck::quantity> quantities(3 + _parameterLabels.size());
  quantities[0].name = "lnL";
  quantities[1].name = "alpha";
  quantities[2].name = "TL";
  quantities[2].watched = _settings.watchTreeLength;
  for (std::size_t k = 0; k < _parameterLabels.size(); ++k) quantities[3 + k].name = _parameterLabels[k];
  for (const trace& tr : _traces) {
    // The check receives pointers to the whole traces and, below, the index to start from, which
    // spares a copy of the samples at each block.
    quantities[0].chains.push_back(&tr.lnL);
    quantities[1].chains.push_back(&tr.alpha);
    quantities[2].chains.push_back(&tr.tl);
    for (std::size_t k = 0; k < _parameterLabels.size(); ++k) quantities[3 + k].chains.push_back(&tr.parameters[k]);
  }
  convergenceCheck::result running =
      _check->update(quantities, static_cast<std::size_t>(_status.retainedStart));
  // The running figures are enough when they already show the run to be short or when no verdict
  // is wanted; otherwise diagnostics() decides, and _batchChecks counts those full passes. The
  // move is spelled out because a member of a local object is not moved by a plain return.
  if (running.provenShort || !verdict) return std::move(running.quantities);
  ++_batchChecks;
  return diagnostics();
}

// Merges the kept blocks of one chain, pattern by pattern. A chain with no blocks gives untouched,
// default posteriors.
std::vector<siteRatePosterior> posteriorRun::chainPatternPosteriors(int i) const {
  std::vector<siteRatePosterior> merged(_patternCount);
  for (const sampleBlock& b : _blocks[static_cast<std::size_t>(i)])
    for (std::size_t p = 0; p < merged.size(); ++p) merged[p].merge(b.sites[p]);
  return merged;
}

std::vector<siteRatePosterior> posteriorRun::mergedPatternPosteriors() const {
  std::vector<siteRatePosterior> merged(_patternCount);
  for (const auto& blocks : _blocks)
    for (const sampleBlock& b : blocks)
      for (std::size_t p = 0; p < merged.size(); ++p) merged[p].merge(b.sites[p]);
  return merged;
}

std::vector<siteRatePosterior> posteriorRun::mergedSitePosteriors() const {
  const std::vector<siteRatePosterior> patterns = mergedPatternPosteriors();
  std::vector<siteRatePosterior> merged;
  merged.reserve(_patternOfPosition.size());
  // Positions that share a pattern get copies of the same posterior: a table of 0, 1, 0 gives
  // patterns 0, 1 and 0 again.
  for (const int p : _patternOfPosition) merged.push_back(patterns[static_cast<std::size_t>(p)]);
  return merged;
}

// Picks for each pattern the category with the largest posterior mass over all chains and kept
// blocks, and gives that category's mean rate. Masses of 30 and 50 choose the second; if its rate
// sum is 60, the result is 60 / 50 = 1.2. Positions without a figure hold NaN.
Vdouble posteriorRun::mostProbableCategoryRates() const {
  const std::size_t patterns = _patternCount;
  Vdouble result(_patternOfPosition.size(), std::numeric_limits<double>::quiet_NaN());
  const std::size_t cells =
      _blocks.front().empty() ? 0 : _blocks.front().front().categoryMass.size();
  if (cells == 0 || patterns == 0) return result;
  // The number of categories is not stored, but follows from the cells: 40 cells for 10 patterns
  // make 4.
  const std::size_t k = cells / patterns;
  Vdouble mass(cells, 0.0);
  Vdouble rateMass(cells, 0.0);
  for (const auto& blocks : _blocks) {
    for (const sampleBlock& b : blocks) {
      for (std::size_t c = 0; c < cells; ++c) {
        mass[c] += b.categoryMass[c];
        rateMass[c] += b.categoryRateMass[c];
      }
    }
  }
  Vdouble ofPattern(patterns, std::numeric_limits<double>::quiet_NaN());
  for (std::size_t p = 0; p < patterns; ++p) {
    std::size_t best = p * k;
    for (std::size_t c = p * k + 1; c < (p + 1) * k; ++c) {
      // The strict comparison keeps the lower category when two have equal mass.
      if (mass[c] > mass[best]) best = c;
    }
    if (mass[best] > 0.0) ofPattern[p] = rateMass[best] / mass[best];
  }
  for (std::size_t pos = 0; pos < result.size(); ++pos)
    result[pos] = ofPattern[static_cast<std::size_t>(_patternOfPosition[pos])];
  return result;
}

// Finds the position where the chains' mean rates lie furthest apart, as a plain difference;
// siteRateAgreement() sets it against the spread of the rate instead. With fewer than two chains
// or no samples it gives NaN and site -1.
double posteriorRun::largestChainDifference(int* site) const {
  double largest = std::numeric_limits<double>::quiet_NaN();
  int where = -1;
  if (_blocks.size() >= 2 && _status.samples > 0) {
    std::vector<std::vector<siteRatePosterior>> chainSites;
    for (int i = 0; i < chains(); ++i) chainSites.push_back(chainPatternPosteriors(i));
    largest = 0.0;
    for (std::size_t pos = 0; pos < _patternOfPosition.size(); ++pos) {
      const std::size_t p = static_cast<std::size_t>(_patternOfPosition[pos]);
      double low = chainSites.front()[p].mean();
      double high = low;
      for (const auto& sites : chainSites) {
        low = std::min(low, sites[p].mean());
        high = std::max(high, sites[p].mean());
      }
      // The first position is taken even when its difference is 0, so that a site is named; after
      // that a tie keeps the earlier one.
      if (high - low > largest || where < 0) {
        largest = high - low;
        where = static_cast<int>(pos);
      }
    }
  }
  if (site != nullptr) *site = where;
  return largest;
}

// The order of these calls is the layout of the checkpoint, and load() must read in the same
// order. The retained start and the site agreement are not written, because load() derives them
// again.
void posteriorRun::save(checkpointWriter& out) const {
  out.section("run");
  // the settings that shape the blocks and samples, checked on loading
  out.putInt(_settings.chains);
  out.putInt(_settings.seed);
  out.putInt(_settings.burnin);
  out.putInt(_settings.thin);
  out.putInt(_settings.maxSteps);
  out.putInt(_settings.fixedSteps);
  out.putInt(_settings.blockSteps);
  out.putDouble(_settings.psrfLimit);
  out.putDouble(_settings.essLimit);
  out.putBool(_settings.watchTreeLength);
  out.putDouble(_settings.siteAgreementLimit);
  out.putDouble(_settings.burninFraction);
  out.putInt(_settings.treeThin);
  out.putInt(patternCount());
  out.section("status");
  out.putBool(_status.burnin);
  out.putInt(_status.steps);
  out.putInt(_status.samples);
  out.putDouble(_status.logLikelihood);
  out.putDouble(_status.alpha);
  out.putBool(_status.converged);
  out.putInt(static_cast<std::int64_t>(_status.quantities.size()));
  for (const quantityDiagnostics& q : _status.quantities) {
    out.putText(q.name);
    out.putBool(q.watched);
    out.putDouble(q.ess);
    out.putDouble(q.psrf);
    out.putBool(q.passed);
  }
  out.putInt(_batchChecks);
  for (std::size_t i = 0; i < _chains.size(); ++i) {
    _chains[i]->save(out);
    out.section("samples");
    out.putDoubles(_traces[i].lnL);
    out.putDoubles(_traces[i].alpha);
    out.putDoubles(_traces[i].tl);
    // The matrix trace is present only when there are matrices to choose from, and load() makes
    // the same test before reading it.
    if (!_matrices.empty()) out.putInts(std::vector<std::int64_t>(_traces[i].matrix.begin(), _traces[i].matrix.end()));
    for (const Vdouble& values : _traces[i].parameters) out.putDoubles(values);
    // The number of blocks goes ahead of them. The number of site entries in a block is not
    // repeated, since the pattern count above fixes it.
    out.putInt(static_cast<std::int64_t>(_blocks[i].size()));
    for (const sampleBlock& b : _blocks[i]) {
      out.putInt(static_cast<std::int64_t>(b.index));
      for (const siteRatePosterior& site : b.sites) site.save(out);
      out.putDoubles(b.categoryMass);
      out.putDoubles(b.categoryRateMass);
      b.splits.save(out);
    }
  }
  _check->save(out);
}

// Restores a saved run into one built with the same settings: the values that shape it are
// compared with this run's own before any state is replaced. The comparisons of doubles are exact.
void posteriorRun::load(checkpointReader& in) {
  in.section("run");
  const auto same = [&](std::int64_t saved, std::int64_t own, const char* what) {
    if (saved != own)
      in.damaged(std::string("it holds a run of ") + what + " " + std::to_string(saved) + ", not " +
                 std::to_string(own));
  };
  same(in.getInt(), _settings.chains, "chains");
  same(in.getInt(), _settings.seed, "seed");
  same(in.getInt(), _settings.burnin, "burn-in");
  same(in.getInt(), _settings.thin, "thinning");
  same(in.getInt(), _settings.maxSteps, "most steps");
  same(in.getInt(), _settings.fixedSteps, "fixed steps");
  same(in.getInt(), _settings.blockSteps, "block steps");
  // The || tests run from left to right, so the values are read in the order save() wrote them;
  // reordering the tests would compare the wrong ones.
  if (in.getDouble() != _settings.psrfLimit || in.getDouble() != _settings.essLimit ||
      in.getBool() != _settings.watchTreeLength || in.getDouble() != _settings.siteAgreementLimit)
    in.damaged("it holds a run of another stopping rule");
  if (in.getDouble() != _settings.burninFraction) in.damaged("it holds a run of another burn-in fraction");
  same(in.getInt(), _settings.treeThin, "trees every");
  same(in.getInt(), patternCount(), "alignment patterns");
  in.section("status");
  _status.burnin = in.getBool();
  _status.steps = static_cast<long>(in.getInt(0, std::numeric_limits<long>::max(), "the run's steps"));
  // The steps just read bound the samples, as thin is at least 1 and a step gives one sample at
  // most.
  _status.samples = static_cast<long>(in.getInt(0, _status.steps, "the run's samples"));
  _status.logLikelihood = in.getDouble();
  _status.alpha = in.getDouble();
  _status.converged = in.getBool();
  _status.quantities.resize(static_cast<std::size_t>(in.getInt(0, 64, "the watched quantities")));
  for (quantityDiagnostics& q : _status.quantities) {
    q.name = in.getText();
    q.watched = in.getBool();
    q.ess = in.getDouble();
    q.psrf = in.getDouble();
    q.passed = in.getBool();
  }
  _batchChecks = static_cast<long>(in.getInt(0, std::numeric_limits<long>::max(), "the run's checks"));
  const std::size_t samples = static_cast<std::size_t>(_status.samples);
  for (std::size_t i = 0; i < _chains.size(); ++i) {
    _chains[i]->load(in);
    // The next block counts from the run's steps for all the chains, so a chain standing elsewhere
    // would take its samples at the wrong states.
    if (_chains[i]->cold().steps() != _status.steps) in.damaged("a chain's steps are not the run's");
    in.section("samples");
    _traces[i].lnL = in.getDoubles();
    _traces[i].alpha = in.getDoubles();
    _traces[i].tl = in.getDoubles();
    if (!_matrices.empty()) {
      const std::vector<std::int64_t> matrices = in.getInts();
      _traces[i].matrix.assign(matrices.begin(), matrices.end());
      if (_traces[i].matrix.size() != samples) in.damaged("a chain's traces are not of the run's samples");
      // matrixProbabilities() uses these values as subscripts, so they must lie within the run's
      // matrices.
      for (const int m : _traces[i].matrix)
        if (m < 0 || static_cast<std::size_t>(m) >= _matrices.size()) in.damaged("a chain's matrix is not of the run's");
    }
    for (Vdouble& values : _traces[i].parameters) {
      values = in.getDoubles();
      if (values.size() != samples) in.damaged("a chain's traces are not of the run's samples");
    }
    // The sample count serves as an index into all the traces, so they must agree with it in
    // length.
    if (_traces[i].lnL.size() != samples || _traces[i].alpha.size() != samples || _traces[i].tl.size() != samples)
      in.damaged("a chain's traces are not of the run's samples");
    std::deque<sampleBlock>& blocks = _blocks[i];
    blocks.clear();
    const auto count = static_cast<std::size_t>(in.getInt(0, 1 << 20, "a chain's blocks of samples"));
    for (std::size_t b = 0; b < count; ++b) {
      sampleBlock block{static_cast<std::size_t>(in.getInt(0, std::numeric_limits<std::int64_t>::max(), "a block")),
                        std::vector<siteRatePosterior>(_patternCount), Vdouble(), Vdouble(),
                        dendrix_v1_0_0::splitTable(_leafNames)};
      for (siteRatePosterior& site : block.sites) site.load(in);
      block.categoryMass = in.getDoubles();
      block.categoryRateMass = in.getDoubles();
      // The sums must divide evenly among the patterns: with 10 patterns, 40 sums mean 4
      // categories, while 42 are refused.
      if (block.categoryRateMass.size() != block.categoryMass.size() ||
          (_patternCount > 0 && block.categoryMass.size() % _patternCount != 0))
        in.damaged("a chain's category sums are not of the alignment's patterns");
      block.splits.load(in);
      blocks.push_back(std::move(block));
    }
  }
  // These follow from the samples and blocks, so they can be worked out only after all the chains
  // have been read.
  _status.retainedStart = _plan.retainedStart(_status.samples);
  if (!_status.burnin) _status.sites = siteRateAgreement();
  _check->load(in);
}

namespace {

// The weight, mean and squared deviations of a site's posterior, merged as
// siteRatePosterior::merge merges them, without the histogram.
struct rateMoments {
  double weight = 0.0;
  double mean = 0.0;
  double squaredDeviations = 0.0;

  // Combines two groups without going back to their samples. Weight 2 at mean 1 joined with weight
  // 2 at mean 3, neither with any spread, gives delta 2, mean 1 + 2 * 2 / 4 = 2 and squared
  // deviations 4 * (2 * 2 / 4) = 4, the same as for 1, 1, 3, 3.
  void merge(double w, double m, double m2) {
    // An empty group changes nothing, and returning here avoids dividing 0 by 0 when both are
    // empty.
    if (w == 0.0) return;
    const double total = weight + w;
    const double delta = m - mean;
    mean += delta * (w / total);
    squaredDeviations += m2 + delta * delta * (weight * w / total);
    weight = total;
  }
  void merge(const siteRatePosterior& p) { merge(p.weight(), p.mean(), p.squaredDeviations()); }
  void merge(const rateMoments& o) { merge(o.weight, o.mean, o.squaredDeviations); }
};

}  // namespace

// Measures for each pattern the gap between the chains' highest and lowest mean rate, divided by
// the standard deviation of their pooled samples, and keeps the largest. Means of 0.9 and 1.2 with
// a deviation of 0.6 give 0.5. Working by pattern is enough, since positions of one pattern have
// the same figures.
siteAgreement posteriorRun::siteRateAgreement() const {
  siteAgreement result;
  if (chains() < 2 || _status.samples == 0) {
    result.largest = result.difference = std::numeric_limits<double>::quiet_NaN();
    return result;
  }
  // per chain, per pattern: the moments of the samples kept
  std::vector<std::vector<rateMoments>> perChain(_blocks.size(), std::vector<rateMoments>(_patternCount));
  for (std::size_t i = 0; i < _blocks.size(); ++i)
    for (const sampleBlock& b : _blocks[i])
      for (std::size_t p = 0; p < _patternCount; ++p) perChain[i][p].merge(b.sites[p]);
  // the largest of each pattern, given to its first position
  std::vector<int> firstPosition(_patternCount, -1);
  for (std::size_t pos = 0; pos < _patternOfPosition.size(); ++pos) {
    int& first = firstPosition[static_cast<std::size_t>(_patternOfPosition[pos])];
    // Positions are walked upwards, so the first one to claim a pattern is its lowest.
    if (first < 0) first = static_cast<int>(pos);
  }
  result.watched = true;
  result.largest = 0.0;
  result.difference = 0.0;
  int bestPosition = -1;
  for (std::size_t p = 0; p < _patternCount; ++p) {
    rateMoments all;
    double low = perChain.front()[p].mean;
    double high = low;
    bool any = true;
    for (const auto& chain : perChain) {
      if (!(chain[p].weight > 0.0)) any = false;
      all.merge(chain[p]);
      low = std::min(low, chain[p].mean);
      high = std::max(high, chain[p].mean);
    }
    // A chain with no weight for a pattern has a mean of 0 that stands for no data, so the pattern
    // is passed over rather than compared.
    if (!any || !(all.weight > 0.0)) continue;
    // The pooled moments include the distance between the chains' means, so chains that differ
    // also raise the deviation they are measured against.
    const double sd = std::sqrt(all.squaredDeviations / all.weight);
    const double gap = high - low;
    // a site whose rate does not vary at all agrees when its means do
    const double relative = sd > 0.0 ? gap / sd : (gap > 0.0 ? std::numeric_limits<double>::infinity() : 0.0);
    const int position = firstPosition[p];
    // The first pattern judged is taken whatever its figure, so that a site is named even when all
    // agree. A tie goes to the lower position, which does not rely on the patterns being numbered
    // in the order of their positions.
    if (relative > result.largest || (relative == result.largest && bestPosition >= 0 && position < bestPosition) ||
        bestPosition < 0) {
      result.largest = relative;
      result.difference = gap;
      bestPosition = position;
    }
  }
  result.site = bestPosition;
  // A figure equal to the limit still passes.
  result.passed = !(result.largest > _settings.siteAgreementLimit);
  return result;
}

// Built afresh from the blocks still kept, so samples dropped with the burn-in are not counted.
// The tables are made from the same leaf names, which gives them a common set of leaves to merge
// on.
dendrix_v1_0_0::splitTable posteriorRun::mergedSplits() const {
  dendrix_v1_0_0::splitTable merged(_leafNames);
  for (const auto& blocks : _blocks)
    for (const sampleBlock& b : blocks) merged.merge(b.splits);
  return merged;
}
