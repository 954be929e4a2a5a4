/*
 * Builds a starting tree in two phases: a table of pairwise distances under a substitution
 * process, then neighbour joining on that table. The overload taking a model entry makes the
 * process and hands over to the other, which does the work. Both phases take the same thread count
 * and stop flag, and each reports through its own phaseProgress, which decides when a line is due
 * and in which form.
 */
#include "apps/common/neighbourJoiningStart.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <iostream>
#include <sstream>
#include <string>

#include "apps/common/numberText.h"
#include "estimators/distanceTable.h"
#include "estimators/likeDist.h"
#include "models/gammaDistribution.h"
#include "trees/nj.h"

namespace {

using clockType = std::chrono::steady_clock;

// The progress of one phase of the start ("distances", "neighbour joining")
// on standard error. Its calls are serialised by the caller.
class phaseProgress {
public:
  phaseProgress(bool quiet, std::string phase, std::string unit)
      : _quiet(quiet), _terminal(isatty(STDERR_FILENO) == 1), _phase(std::move(phase)), _unit(std::move(unit)) {}
  // A copy would have its own _live flag, and its destructor could end the same line a second
  // time.
  phaseProgress(const phaseProgress&) = delete;
  phaseProgress& operator=(const phaseProgress&) = delete;
  // Ends a live line that a phase left open because it stopped before its last unit.
  ~phaseProgress() {
    if (_live) std::cerr << '\n' << std::flush;
  }

  // done of total units, `fraction` of the phase's work.
  void show(long done, long total, double fraction) {
    // Once the last unit has been shown, further calls print nothing.
    if (_quiet || _finished) return;
    const clockType::time_point now = clockType::now();
    const double elapsed = std::chrono::duration<double>(now - _start).count();
    // A phase that ends within its first second leaves no output at all.
    if (elapsed < 1.0) return;
    const bool last = done >= total;
    _finished = last;
    if (_terminal) {
      // A live line is redrawn at most five times a second, except that the last state is shown at
      // once.
      if (!last && std::chrono::duration<double>(now - _lastLine).count() < 0.2) return;
    } else {
      // Off a terminal a line is due when a new tenth is reached, when a minute has passed since
      // the last one, or at the end. The first call past the opening second prints whatever its
      // tenth.
      const int tenth = static_cast<int>(fraction * 10.0);
      if (!last && _shown && tenth <= _lastTenth && std::chrono::duration<double>(now - _lastLine).count() < 60.0)
        return;
      _lastTenth = tenth;
      _shown = true;
    }
    _lastLine = now;
    std::ostringstream line;
    line << "starting tree: " << _phase << "  " << _unit << ' ' << done << " of " << total << "  elapsed "
         << clockText(elapsed);
    // The time left assumes a steady pace: 30 s spent on a fraction of 0.25 gives 30 * 0.75 / 0.25
    // = 90 s. A fraction of 0 would divide by zero and shows no estimate.
    if (fraction > 0.0 && !last) line << "  left ~" << clockText(elapsed * (1.0 - fraction) / fraction);
    if (_terminal) {
      std::cerr << '\r' << line.str() << "\x1b[K" << std::flush;
      _live = !last;
      if (last) std::cerr << '\n' << std::flush;
    } else {
      std::cerr << line.str() << '\n' << std::flush;
    }
  }

private:
  bool _quiet;
  bool _terminal;
  std::string _phase;
  std::string _unit;
  clockType::time_point _start = clockType::now();
  // Initialised from _start, so it must stay declared after it.
  clockType::time_point _lastLine = _start;
  int _lastTenth = 0;
  bool _live = false;
  bool _finished = false;
  bool _shown = false;
};

}  // namespace

std::optional<dendrix_v1_0_0::tree> neighbourJoiningStart(const modelEntry& model, const sequenceContainer1G& sc,
                                                          int threads, bool quiet, const std::atomic<bool>& stop) {
  // The process is held here until the call below returns, as the other overload takes it by
  // reference.
  const std::unique_ptr<stochasticProcess> process = modelTable::makeProcess(model, gammaDistribution(1.0, 4));
  return neighbourJoiningStart(*process, model.alphabetSize(), sc, threads, quiet, stop);
}

std::optional<dendrix_v1_0_0::tree> neighbourJoiningStart(const stochasticProcess& process, int alphabetSize,
                                                          const sequenceContainer1G& sc, int threads, bool quiet,
                                                          const std::atomic<bool>& stop) {
  const likeDist distance(alphabetSize, process, distanceTolerance, longestDistance);
  VVdouble table;
  std::vector<std::string> names;
  {
    // The block ends this progress before the next phase makes its own, so an open line is closed
    // first and each phase is timed from its own start.
    phaseProgress progress(quiet, "distances", "pairs");
    distanceTableRun run;
    run.threads = threads;
    run.stop = &stop;
    run.progress = [&progress](long done, long total) {
      progress.show(done, total, static_cast<double>(done) / static_cast<double>(total));
    };
    if (!giveDistanceTable(&distance, sc, table, names, nullptr, run)) return std::nullopt;
  }
  phaseProgress progress(quiet, "neighbour joining", "joins");
  NJalg::run how;
  how.threads = threads;
  how.stop = &stop;
  const double n = static_cast<double>(names.size());
  how.progress = [&progress, n](int joined, int joins) {
    // a join costs about the square of the nodes left
    const double left = (n - joined) / n;
    // The work left falls with the cube of the nodes left: with 100 sequences and 50 joined, left
    // is 0.5 and the fraction 1 - 0.125 = 0.875.
    progress.show(joined, joins, 1.0 - left * left * left);
  };
  return NJalg::computeNJtree(std::move(table), names, how);
}
