/*
 * Feeds the watched traces into running sums, one per quantity and chain, and derives from them
 * the diagnostics and, where possible, a proof that the run is still short of its limits. update()
 * carries the sums from call to call, so each call must list quantities and chains in the same
 * order. save() and load() move the sums and their start sample through a checkpoint, but not the
 * limits, which come from the constructor.
 */
#include "sampler/convergenceCheck.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <limits>

#include "common/checkpointFile.h"

convergenceCheck::result convergenceCheck::update(const std::vector<quantity>& quantities, std::size_t start) {
  constexpr double notAvailable = std::numeric_limits<double>::quiet_NaN();
  if (start != _start) {
    _running.clear();
    _start = start;
  }
  // Sums at existing positions survive the resize; after the clear above, all start empty.
  _running.resize(quantities.size());
  result out;
  std::vector<quantityDiagnostics>& figures = out.quantities;
  bool& proven = out.provenShort;
  for (std::size_t q = 0; q < quantities.size(); ++q) {
    const quantity& in = quantities[q];
    std::vector<runningAutocovariance>& running = _running[q];
    running.resize(in.chains.size());
    quantityDiagnostics d;
    d.name = in.name;
    d.watched = in.watched;
    if (!in.watched) {  // a constant: no figures, as in the batch rule
      d.ess = d.psrf = notAvailable;
      figures.push_back(d);
      continue;
    }
    std::vector<const runningAutocovariance*> chains;
    double ess = 0.0;
    double essUpper = 0.0;
    bool essProven = true;
    for (std::size_t j = 0; j < in.chains.size(); ++j) {
      const Vdouble& whole = *in.chains[j];
      // Clamping start keeps the span valid: with start 100 and a trace of 60 samples it is empty.
      const std::span<const double> kept(whole.data() + std::min(start, whole.size()), whole.size() - std::min(start, whole.size()));
      running[j].update(kept);
      const runningAutocovariance::essBound bound = running[j].effectiveSampleSizeGrowing(kept);
      ess += bound.ess;
      essUpper += bound.upper;
      essProven = essProven && bound.proven;
      chains.push_back(&running[j]);
    }
    const bool several = chains.size() >= 2;
    double psrf = notAvailable;
    const double psrfLower = several ? runningAutocovariance::psrfLowerBound(chains, &psrf) : 0.0;
    d.ess = ess;
    d.psrf = psrf;
    const bool psrfShort = several && psrfLower > _psrfLimit;
    // The summed upper bound proves something only if each chain's bound does; the 1e-12 margin
    // keeps rounding from passing as proof.
    const bool essShort = essProven && essUpper * (1.0 + 1e-12) < _essLimit;
    // With several chains a NaN PSRF fails the <= test; a single chain is judged by its ESS alone.
    d.passed = !psrfShort && !essShort && (!several || psrf <= _psrfLimit) && ess >= _essLimit;
    proven = proven || psrfShort || essShort;
    figures.push_back(d);
  }
  return out;
}

void convergenceCheck::save(checkpointWriter& out) const {
  out.section("running sums");
  out.putInt(static_cast<std::int64_t>(_start));
  out.putInt(static_cast<std::int64_t>(_running.size()));
  for (const auto& chains : _running) {
    out.putInt(static_cast<std::int64_t>(chains.size()));
    for (const runningAutocovariance& r : chains) r.save(out);
  }
}

void convergenceCheck::load(checkpointReader& in) {
  in.section("running sums");
  // The reads must keep the order in which save() wrote.
  _start = static_cast<std::size_t>(in.getInt(0, std::numeric_limits<std::int64_t>::max(), "the first sample kept"));
  _running.assign(static_cast<std::size_t>(in.getInt(0, 64, "the watched quantities")), {});
  for (auto& chains : _running) {
    chains.resize(static_cast<std::size_t>(in.getInt(0, 1 << 20, "the chains of a quantity")));
    for (runningAutocovariance& r : chains) r.load(in);
  }
}
