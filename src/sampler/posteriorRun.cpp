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
#include "trees/newickText.h"

namespace {

// Names are quoted where Newick needs it, so that the trees read back.
std::string newickOf(const dendrix_v1_0_0::tree& et) { return dendrix_v1_0_0::newickText::of(et); }

}  // namespace

posteriorRun::posteriorRun(const sequenceContainer1G& sc, const stochasticProcess& model,
                           const std::vector<dendrix_v1_0_0::tree>& starts, const posteriorSettings& chainSettings,
                           const posteriorRunSettings& runSettings)
    : _sc(sc), _settings(runSettings) {
  if (_settings.chains < 1) errorMsg::reportError("posteriorRun: at least one chain is needed");
  if (starts.size() != 1 && starts.size() != static_cast<std::size_t>(_settings.chains))
    errorMsg::reportError("posteriorRun: one starting tree, or one per chain, is needed");
  if (_settings.thin < 1 || _settings.blockSteps < 1 || _settings.burnin < 0)
    errorMsg::reportError("posteriorRun: thin and block steps must be positive, the burn-in not negative");
  const std::size_t chains = static_cast<std::size_t>(_settings.chains);
  posteriorSettings perChain = chainSettings;
  perChain.engineThreads = _settings.engineThreads();
  // The alignment's patterns, made once: every chain's engines read them.
  const auto shared = std::make_shared<const sitePatterns>(sc);
  for (std::size_t i = 0; i < chains; ++i) {
    const dendrix_v1_0_0::tree& start = starts.size() == 1 ? starts.front() : starts[i];
    _chains.push_back(std::make_unique<posteriorChain>(sc, model, start, _settings.startAlpha,
                                                       zorRandom::streamSeed(_settings.seed, i), perChain, shared));
  }
  _traces.resize(chains);
  _matrices = chainSettings.matrices;
  const sitePatterns& patterns = _chains.front()->patterns();
  _patternOfPosition.resize(static_cast<std::size_t>(patterns.positionCount()));
  for (int pos = 0; pos < patterns.positionCount(); ++pos)
    _patternOfPosition[static_cast<std::size_t>(pos)] = patterns.patternOfPosition(pos);
  _sites.assign(chains, std::vector<siteRatePosterior>(static_cast<std::size_t>(patterns.patternCount())));
  _categoryMass.assign(chains, Vdouble());
  _categoryRateMass.assign(chains, Vdouble());
  _sampleRates.resize(chains);
  _sampleProbs.resize(chains);
  _pending.resize(chains);
  _check = std::make_unique<convergenceCheck>(_settings.psrfLimit, _settings.essLimit);
}

posteriorRun::~posteriorRun() = default;

void posteriorRun::advanceChain(int i, long from, long count, const std::atomic<bool>& stop) {
  posteriorChain& chain = *_chains[static_cast<std::size_t>(i)];
  std::vector<posteriorSample>& pending = _pending[static_cast<std::size_t>(i)];
  trace& tr = _traces[static_cast<std::size_t>(i)];
  std::vector<siteRatePosterior>& sites = _sites[static_cast<std::size_t>(i)];
  Vdouble& categoryMass = _categoryMass[static_cast<std::size_t>(i)];
  Vdouble& categoryRateMass = _categoryRateMass[static_cast<std::size_t>(i)];
  long step = from;
  const long end = from + count;
  Vdouble& rates = _sampleRates[static_cast<std::size_t>(i)];
  VVdouble& probs = _sampleProbs[static_cast<std::size_t>(i)];
  while (step < end) {
    if (stop.load()) return;
    const bool adapting = step < _settings.burnin;
    long next;
    if (adapting) {
      next = std::min(end, _settings.burnin);
    } else {
      // the next sample: every thin steps counted from the end of the burn-in
      const long sinceBurnin = step - _settings.burnin;
      next = std::min(end, _settings.burnin + (sinceBurnin / _settings.thin + 1) * _settings.thin);
    }
    const long made = chain.advance(next - step, adapting, &stop);
    if (made != next - step) {
      if (stop.load()) return;
      errorMsg::reportError("posteriorRun: chain " + std::to_string(i + 1) + " made " + std::to_string(made) + " of " +
                            std::to_string(next - step) + " steps");
    }
    step = next;
    if (!adapting && (step - _settings.burnin) % _settings.thin == 0) {
      posteriorSample s;
      s.state = step;
      s.logLikelihood = chain.logLikelihood();
      s.alpha = chain.alpha();
      s.treeLength = chain.treeLength();
      s.matrix = chain.matrix();
      s.newick = newickOf(chain.currentTree());
      chain.patternPosteriors(rates, probs);
      if (probs.size() != sites.size())
        errorMsg::reportError("posteriorRun: chain " + std::to_string(i + 1) + " gave " + std::to_string(probs.size()) +
                              " site posteriors for " + std::to_string(sites.size()) + " patterns");
      const siteRatePosterior::categoryBins bins(rates);
      for (std::size_t pos = 0; pos < sites.size(); ++pos) {
        if (probs[pos].size() != rates.size())
          errorMsg::reportError("posteriorRun: chain " + std::to_string(i + 1) +
                                " gave a site posterior of the wrong number of categories");
        sites[pos].addSample(bins, probs[pos].data());
      }
      const std::size_t k = rates.size();
      if (categoryMass.size() != sites.size() * k) {
        categoryMass.assign(sites.size() * k, 0.0);
        categoryRateMass.assign(sites.size() * k, 0.0);
      }
      for (std::size_t pos = 0; pos < sites.size(); ++pos) {
        for (std::size_t c = 0; c < k; ++c) {
          categoryMass[pos * k + c] += probs[pos][c];
          categoryRateMass[pos * k + c] += rates[c] * probs[pos][c];
        }
      }
      tr.lnL.push_back(s.logLikelihood);
      tr.alpha.push_back(s.alpha);
      tr.tl.push_back(s.treeLength);
      if (!_matrices.empty()) tr.matrix.push_back(s.matrix);
      pending.push_back(std::move(s));
    }
  }
}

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
    });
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
    const std::size_t complete = static_cast<std::size_t>(_status.samples);
    for (trace& tr : _traces) {
      tr.lnL.resize(std::min(tr.lnL.size(), complete));
      tr.alpha.resize(std::min(tr.alpha.size(), complete));
      tr.tl.resize(std::min(tr.tl.size(), complete));
      tr.matrix.resize(std::min(tr.matrix.size(), complete));
    }
    if (failure) std::rethrow_exception(failure);
    return;
  }
  for (int i = 0; i < chains(); ++i) {
    observer.samples(i, _pending[static_cast<std::size_t>(i)]);
    _pending[static_cast<std::size_t>(i)].clear();
  }
  _status.steps = from + count;
  _status.burnin = _status.steps <= _settings.burnin;
  _status.samples = static_cast<long>(_traces.front().lnL.size());
  _status.logLikelihood = _chains.front()->logLikelihood();
  _status.alpha = _chains.front()->alpha();
  if (!_status.burnin) {
    _status.quantities = blockDiagnostics(verdict);
    _status.converged = std::all_of(_status.quantities.begin(), _status.quantities.end(),
                                    [](const quantityDiagnostics& q) { return !q.watched || q.passed; });
  }
  observer.blockDone(_status);
}

void posteriorRun::run(posteriorRunObserver& observer, const std::atomic<bool>* stop) {
  const bool fixed = _settings.fixedSteps >= 0;
  const long limit = fixed ? _settings.burnin + _settings.fixedSteps : std::max(_settings.maxSteps, _settings.burnin);
  long done = _status.steps;
  // a loaded run that had converged is done
  if (!fixed && !_status.burnin && _status.converged) return;
  while (done < limit) {
    if (stop != nullptr && stop->load()) return;
    // blocks of the burn-in end at its end, so the sampling starts on a block
    long count = std::min(_settings.blockSteps, limit - done);
    if (done < _settings.burnin) count = std::min(count, _settings.burnin - done);
    block(done, count, !fixed || done + count == limit, observer, stop);
    if (stop != nullptr && stop->load()) return;
    done += count;
    if (!fixed && !_status.burnin && _status.converged) return;
    if (observer.endHere(_status)) return;
  }
}

Vdouble posteriorRun::matrixProbabilities() const {
  Vdouble shares(_matrices.size(), 0.0);
  double samples = 0.0;
  for (const trace& tr : _traces) {
    for (const int m : tr.matrix) shares[static_cast<std::size_t>(m)] += 1.0;
    samples += static_cast<double>(tr.matrix.size());
  }
  if (samples > 0.0)
    for (double& p : shares) p /= samples;
  return shares;
}

std::vector<quantityDiagnostics> posteriorRun::diagnostics() const {
  std::vector<quantityDiagnostics> result;
  const auto figures = [&](const std::string& name, const Vdouble trace::*member, bool watched) {
    quantityDiagnostics q;
    q.name = name;
    q.watched = watched;
    VVdouble traces;
    for (const trace& tr : _traces) traces.push_back(tr.*member);
    q.ess = effectiveSampleSize::summedOverChains(traces);
    q.psrf = std::numeric_limits<double>::quiet_NaN();
    if (traces.size() >= 2 && traces.front().size() >= 2) q.psrf = scaleReduction::psrf(traces);
    if (!watched) {  // a constant, for a fixed tree: no figures
      q.ess = q.psrf = std::numeric_limits<double>::quiet_NaN();
      result.push_back(q);
      return;
    }
    const bool psrfPassed = traces.size() < 2 || q.psrf <= _settings.psrfLimit;
    q.passed = psrfPassed && q.ess >= _settings.essLimit;
    result.push_back(q);
  };
  figures("lnL", &trace::lnL, true);
  figures("alpha", &trace::alpha, true);
  figures("TL", &trace::tl, _settings.watchTreeLength);
  return result;
}

std::vector<quantityDiagnostics> posteriorRun::blockDiagnostics(bool verdict) {
  std::vector<convergenceCheck::quantity> quantities(3);
  quantities[0].name = "lnL";
  quantities[1].name = "alpha";
  quantities[2].name = "TL";
  quantities[2].watched = _settings.watchTreeLength;
  for (const trace& tr : _traces) {
    quantities[0].chains.push_back(&tr.lnL);
    quantities[1].chains.push_back(&tr.alpha);
    quantities[2].chains.push_back(&tr.tl);
  }
  convergenceCheck::result running = _check->update(quantities);
  if (running.provenShort || !verdict) return std::move(running.quantities);
  ++_batchChecks;
  return diagnostics();
}

std::vector<siteRatePosterior> posteriorRun::mergedPatternPosteriors() const {
  std::vector<siteRatePosterior> merged(_sites.front().size());
  for (const auto& chainSites : _sites)
    for (std::size_t p = 0; p < merged.size(); ++p) merged[p].merge(chainSites[p]);
  return merged;
}

std::vector<siteRatePosterior> posteriorRun::mergedSitePosteriors() const {
  const std::vector<siteRatePosterior> patterns = mergedPatternPosteriors();
  std::vector<siteRatePosterior> merged;
  merged.reserve(_patternOfPosition.size());
  for (const int p : _patternOfPosition) merged.push_back(patterns[static_cast<std::size_t>(p)]);
  return merged;
}

Vdouble posteriorRun::mostProbableCategoryRates() const {
  const std::size_t patterns = _sites.front().size();
  Vdouble result(_patternOfPosition.size(), std::numeric_limits<double>::quiet_NaN());
  const std::size_t cells = _categoryMass.front().size();
  if (cells == 0 || patterns == 0) return result;
  const std::size_t k = cells / patterns;
  Vdouble mass(cells, 0.0);
  Vdouble rateMass(cells, 0.0);
  for (std::size_t i = 0; i < _categoryMass.size(); ++i) {
    for (std::size_t c = 0; c < cells; ++c) {
      mass[c] += _categoryMass[i][c];
      rateMass[c] += _categoryRateMass[i][c];
    }
  }
  Vdouble ofPattern(patterns, std::numeric_limits<double>::quiet_NaN());
  for (std::size_t p = 0; p < patterns; ++p) {
    std::size_t best = p * k;
    for (std::size_t c = p * k + 1; c < (p + 1) * k; ++c) {
      if (mass[c] > mass[best]) best = c;
    }
    if (mass[best] > 0.0) ofPattern[p] = rateMass[best] / mass[best];
  }
  for (std::size_t pos = 0; pos < result.size(); ++pos)
    result[pos] = ofPattern[static_cast<std::size_t>(_patternOfPosition[pos])];
  return result;
}

double posteriorRun::largestChainDifference(int* site) const {
  double largest = std::numeric_limits<double>::quiet_NaN();
  int where = -1;
  if (_sites.size() >= 2 && _status.samples > 0) {
    largest = 0.0;
    for (std::size_t pos = 0; pos < _patternOfPosition.size(); ++pos) {
      const std::size_t p = static_cast<std::size_t>(_patternOfPosition[pos]);
      double low = _sites.front()[p].mean();
      double high = low;
      for (const auto& chainSites : _sites) {
        low = std::min(low, chainSites[p].mean());
        high = std::max(high, chainSites[p].mean());
      }
      if (high - low > largest || where < 0) {
        largest = high - low;
        where = static_cast<int>(pos);
      }
    }
  }
  if (site != nullptr) *site = where;
  return largest;
}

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
    if (!_matrices.empty()) out.putInts(std::vector<std::int64_t>(_traces[i].matrix.begin(), _traces[i].matrix.end()));
    for (const siteRatePosterior& site : _sites[i]) site.save(out);
    out.putDoubles(_categoryMass[i]);
    out.putDoubles(_categoryRateMass[i]);
  }
  _check->save(out);
}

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
  if (in.getDouble() != _settings.psrfLimit || in.getDouble() != _settings.essLimit ||
      in.getBool() != _settings.watchTreeLength)
    in.damaged("it holds a run of another stopping rule");
  same(in.getInt(), patternCount(), "alignment patterns");
  in.section("status");
  _status.burnin = in.getBool();
  _status.steps = static_cast<long>(in.getInt(0, std::numeric_limits<long>::max(), "the run's steps"));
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
    if (_chains[i]->steps() != _status.steps) in.damaged("a chain's steps are not the run's");
    in.section("samples");
    _traces[i].lnL = in.getDoubles();
    _traces[i].alpha = in.getDoubles();
    _traces[i].tl = in.getDoubles();
    if (!_matrices.empty()) {
      const std::vector<std::int64_t> matrices = in.getInts();
      _traces[i].matrix.assign(matrices.begin(), matrices.end());
      if (_traces[i].matrix.size() != samples) in.damaged("a chain's traces are not of the run's samples");
      for (const int m : _traces[i].matrix)
        if (m < 0 || static_cast<std::size_t>(m) >= _matrices.size()) in.damaged("a chain's matrix is not of the run's");
    }
    if (_traces[i].lnL.size() != samples || _traces[i].alpha.size() != samples || _traces[i].tl.size() != samples)
      in.damaged("a chain's traces are not of the run's samples");
    for (siteRatePosterior& site : _sites[i]) site.load(in);
    _categoryMass[i] = in.getDoubles();
    _categoryRateMass[i] = in.getDoubles();
    if (_categoryRateMass[i].size() != _categoryMass[i].size() ||
        _categoryMass[i].size() % _sites[i].size() != 0)
      in.damaged("a chain's category sums are not of the alignment's patterns");
  }
  _check->load(in);
}
