#ifndef VANTREL_APPS_RATES_RATESPROGRESS_H
#define VANTREL_APPS_RATES_RATESPROGRESS_H

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/rates/chainStreams.h"
#include "apps/rates/ratesOutputs.h"
#include "common/outputFile.h"
#include "sampler/posteriorMonitor.h"
#include "sampler/posteriorRun.h"

// What vantrel-rates shows and streams while its chains run.

using ratesClock = std::chrono::steady_clock;

double secondsSince(ratesClock::time_point start);

// Where the progress reads the time: the steady clock, or a test's.
using ratesClockSource = std::function<ratesClock::time_point()>;

// Steps per second of each chain over the last window of at least five
// seconds (from the start until the first window closes), so that a run that
// slows down shows it.
class stepRate {
public:
  explicit stepRate(ratesClock::time_point start, ratesClockSource now = ratesClock::now)
      : _now(std::move(now)), _mark(start) {}
  double update(long steps);
  // The steps made before the clock started (a resumed run's).
  void startAt(long steps) { _markSteps = steps; }

private:
  static constexpr double window = 5.0;
  ratesClockSource _now;
  ratesClock::time_point _mark;
  long _markSteps = 0;
  double _rate = 0.0;
  bool _measured = false;
};

// The progress on standard error: one live line on a terminal, otherwise a
// line at every tenth of the run and at least every minute.
class progressDisplay {
public:
  // The limits of the stopping rule (ESS, PSRF, the sites' agreement) give
  // the time left.
  // now: the clock (a test gives its own).
  progressDisplay(bool quiet, long burnin, long totalSteps, double essLimit, bool fixedSteps,
                  double psrfLimit = 1.01, double siteLimit = 0.5, ratesClockSource now = ratesClock::now);

  void show(const posteriorRunStatus& status);
  void finish();
  // A resumed run: it went on from `steps` per chain, so its rate, and the
  // time left, count the steps made in this process only.
  void resumedAt(long steps) {
    _resumedSteps = steps;
    _rate.startAt(steps);
  }

private:
  // The steps per chain at which the run is projected to end at `status`, of
  // which ess is the smallest ESS and psrf the largest PSRF: the burn-in's
  // end while in it, then where the stopping rule is projected to hold (at
  // most the step limit), or the fixed steps' end; 0 when nothing can be
  // projected yet.
  double projectedSteps(const posteriorRunStatus& status, double ess, double psrf) const;

  bool _quiet;
  bool _terminal;
  long _burnin;
  long _total;
  double _essLimit;
  bool _fixedSteps;
  double _psrfLimit;
  double _siteLimit;
  ratesClockSource _now;
  long _resumedSteps = 0;
  ratesClock::time_point _start;
  ratesClock::time_point _lastLine;
  stepRate _rate;
  int _lastTenth = 0;
  bool _inBurnin = true;
  bool _live = false;
};

class ratesCheckpoint;

// Writes each chain's trace and trees as the blocks come in.
class ratesObserver : public posteriorMonitor {
public:
  // streams: new ones, or those of a resumed run; matrices: the names of
  // the matrices the chains average over (their logs then have a column
  // "model"), or none. Streams without trees (--no-trees) write none.
  // treesPath: where the chains' trees are joined at the end (empty: no
  // P.trees).
  ratesObserver(std::unique_ptr<chainStreams> streams, progressDisplay& progress, std::string treesPath,
                std::vector<std::string> matrices = {});

  void samples(int chain, const std::vector<posteriorSample>& taken) override;
  void blockDone(const posteriorRunStatus& status) override;
  bool endHere(const posteriorRunStatus& status) override;
  // After every block the checkpoint of `chains` is written when due, and
  // the run ends where it says (see ratesCheckpoint).
  void watch(ratesCheckpoint& checkpoint, const posteriorRun& chains) {
    _checkpoint = &checkpoint;
    _chains = &chains;
  }
  chainStreams& streams() { return *_streams; }

  // The chains' trees in one file, chain 1's first, complete under its
  // temporary name; each chain's file is read back whole.
  std::unique_ptr<outputFile> joinTrees(const std::string& treesPath);
  // The chain logs, to be committed with the other files of the run.
  std::vector<outputFile*> logs() const;
  // At the end of the run: the chain logs and the joined trees (P.trees,
  // unless the run writes none), to be committed with the other files.
  std::vector<outputFile*> finish(const posteriorRun& run) override;

  double burninSeconds() const { return _burninEnded ? _burninSeconds : secondsSince(_start); }

private:
  progressDisplay& _progress;
  std::string _treesPath;  // empty: no P.trees
  std::unique_ptr<outputFile> _joinedTrees;
  std::vector<std::string> _matrices;
  std::unique_ptr<chainStreams> _streams;
  ratesCheckpoint* _checkpoint = nullptr;
  const posteriorRun* _chains = nullptr;
  ratesClock::time_point _start = ratesClock::now();
  bool _burninEnded = false;
  double _burninSeconds = 0.0;
};

#endif
