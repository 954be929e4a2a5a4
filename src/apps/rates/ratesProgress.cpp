#include "apps/rates/ratesProgress.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <utility>

#include "apps/common/numberText.h"
#include "apps/rates/ratesCheckpoint.h"
#include "common/errorMsg.h"

double secondsSince(ratesClock::time_point start) {
  return std::chrono::duration<double>(ratesClock::now() - start).count();
}

double stepRate::update(long steps) {
  const ratesClock::time_point now = _now();
  const double since = std::chrono::duration<double>(now - _mark).count();
  if (!(since > 0.0)) return _rate;
  const double current = static_cast<double>(steps - _markSteps) / since;
  if (since >= window || !_measured) _rate = current;
  if (since >= window) {
    _measured = true;
    _mark = now;
    _markSteps = steps;
  }
  return _rate;
}

progressDisplay::progressDisplay(bool quiet, long burnin, long totalSteps, double essLimit, bool fixedSteps,
                                 double psrfLimit, double siteLimit, ratesClockSource now)
    : _quiet(quiet),
      _terminal(isatty(STDERR_FILENO) == 1),
      _burnin(burnin),
      _total(totalSteps),
      _essLimit(essLimit),
      _fixedSteps(fixedSteps),
      _psrfLimit(psrfLimit),
      _siteLimit(siteLimit),
      _now(std::move(now)),
      _start(_now()),
      _lastLine(_start),
      _rate(_start, _now) {}

// The fixed steps' end; or, under the stopping rule, the burn-in's end while
// in it, then the end of the sampling steps that every criterion of the rule
// projects, the farthest of them, at most the step limit: the ESS grows in
// proportion to the samples, the PSRF's excess over 1 falls in proportion to
// them, and the chains' differences in a site's mean rate fall with their
// square root (the samples kept are a fixed share of all, so the shares hold
// for them).
double progressDisplay::projectedSteps(const posteriorRunStatus& status, double ess, double psrf) const {
  if (_fixedSteps) return static_cast<double>(std::max(1L, _total));
  if (status.burnin) return static_cast<double>(std::max(1L, _burnin));
  if (!(ess > 0.0)) return 0.0;
  double growth = std::max(1.0, _essLimit / ess);
  if (psrf > 1.0 && _psrfLimit > 1.0) growth = std::max(growth, (psrf - 1.0) / (_psrfLimit - 1.0));
  if (status.sites.watched && status.sites.largest > 0.0 && _siteLimit > 0.0) {
    const double ratio = status.sites.largest / _siteLimit;
    growth = std::max(growth, ratio * ratio);
  }
  const double sampling = static_cast<double>(status.steps) - static_cast<double>(_burnin);
  return std::min(static_cast<double>(_total), static_cast<double>(_burnin) + sampling * growth);
}

void progressDisplay::show(const posteriorRunStatus& status) {
  if (_quiet) return;
  double ess = NAN;
  double psrf = NAN;
  if (!status.quantities.empty()) {
    ess = INFINITY;
    psrf = 0.0;
    for (const auto& q : status.quantities) {
      if (!q.watched) continue;
      ess = std::min(ess, q.ess);
      if (std::isnan(q.psrf) || std::isnan(psrf)) psrf = NAN;
      else psrf = std::max(psrf, q.psrf);
    }
  }
  const double steps = static_cast<double>(status.steps);
  const double projected = projectedSteps(status, ess, psrf);
  const double fraction = projected > 0.0 ? std::min(1.0, steps / projected) : 0.0;
  const double elapsed = std::chrono::duration<double>(_now() - _start).count();
  std::ostringstream line;
  line << (status.burnin ? "burn-in" : "sampling") << "  step " << status.steps << "  samples " << status.samples
       << "  lnL " << std::fixed << std::setprecision(2) << status.logLikelihood << "  alpha " << std::setprecision(3)
       << status.alpha << std::defaultfloat;
  if (!status.burnin) line << "  ESS " << tableNumber(ess, 4) << "  PSRF " << tableNumber(psrf, 4);
  line << "  elapsed " << clockText(elapsed) << "  steps/s " << std::lround(_rate.update(status.steps));
  // The time left at the rate of this process: a resumed run's earlier steps
  // took none of its time.
  const double madeHere = steps - static_cast<double>(_resumedSteps);
  if (fraction > 0.0 && fraction < 1.0 && madeHere > 0.0)
    line << (status.burnin && !_fixedSteps ? "  burn-in left ~" : "  left ~")
         << clockText(elapsed * (projected - steps) / madeHere);
  if (_terminal) {
    std::cerr << '\r' << line.str() << "\x1b[K" << std::flush;
    _live = true;
    return;
  }
  // the tenths are counted per phase: the burn-in's, then the sampling's
  if (status.burnin != _inBurnin) {
    _inBurnin = status.burnin;
    _lastTenth = -1;
  }
  const int tenth = static_cast<int>(fraction * 10.0);
  const ratesClock::time_point now = _now();
  if (tenth > _lastTenth || std::chrono::duration<double>(now - _lastLine).count() >= 60.0) {
    _lastTenth = std::max(_lastTenth, tenth);
    _lastLine = now;
    std::cerr << line.str() << '\n' << std::flush;
  }
}

void progressDisplay::finish() {
  if (_live) std::cerr << '\n' << std::flush;
  _live = false;
}

ratesObserver::ratesObserver(std::unique_ptr<chainStreams> streams, progressDisplay& progress, std::string treesPath,
                             std::vector<std::string> matrices)
    : _progress(progress),
      _treesPath(std::move(treesPath)),
      _matrices(std::move(matrices)),
      _streams(std::move(streams)) {}

void ratesObserver::samples(int chain, const std::vector<posteriorSample>& taken) {
  std::ostringstream log;
  std::string trees;
  log << std::setprecision(10);
  for (const posteriorSample& s : taken) {
    log << s.state << '\t' << s.logLikelihood << '\t' << s.alpha << '\t' << s.treeLength;
    for (const double v : s.parameters) log << '\t' << v;
    if (!_matrices.empty()) log << '\t' << _matrices[static_cast<std::size_t>(s.matrix)];
    log << '\n';
    // the samples between two of --tree-thin carry no tree
    if (!s.newick.empty()) {
      trees += s.newick;
      trees += '\n';
    }
  }
  // A write that failed (a full disk) stops the run now, not at its end.
  _streams->append(chain, log.str(), trees);
}

void ratesObserver::blockDone(const posteriorRunStatus& status) {
  if (!status.burnin && !_burninEnded) {
    _burninEnded = true;
    _burninSeconds = secondsSince(_start);
  }
  _progress.show(status);
  if (_checkpoint != nullptr) _checkpoint->afterBlock(*_streams, *_chains);
}

bool ratesObserver::endHere(const posteriorRunStatus& /*status*/) {
  return _checkpoint != nullptr && _checkpoint->endHere();
}

std::unique_ptr<outputFile> ratesObserver::joinTrees(const std::string& treesPath) {
  return _streams->joinTrees(treesPath);
}

std::vector<outputFile*> ratesObserver::logs() const { return _streams->logs(); }

std::vector<outputFile*> ratesObserver::finish(const posteriorRun& /*run*/) {
  std::vector<outputFile*> files = logs();
  if (!_treesPath.empty()) {
    _joinedTrees = joinTrees(_treesPath);
    files.push_back(_joinedTrees.get());
  }
  return files;
}
