#ifndef VANTREL_SAMPLER_POSTERIORMONITOR_H
#define VANTREL_SAMPLER_POSTERIORMONITOR_H

#include <memory>
#include <string>
#include <vector>

#include "common/outputFile.h"
#include "sampler/posteriorRun.h"

// One output of a run of the sound sampler: the chain logs, the trees, the
// site rates, the diagnostics, the run's log. A front end attaches one
// monitor per output to a monitorSet, which is the run's observer: every
// monitor hears the blocks as they come (a chain log streams its lines),
// and once the run has ended writes its files whole under their temporary
// names (finish). The set then renames the files of every monitor together,
// or none of them (outputSet), so that a failure leaves the earlier results
// as they were.
class posteriorMonitor {
public:
  posteriorMonitor() = default;
  posteriorMonitor(const posteriorMonitor&) = delete;
  posteriorMonitor& operator=(const posteriorMonitor&) = delete;
  virtual ~posteriorMonitor() = default;

  virtual void samples(int /*chain*/, const std::vector<posteriorSample>& /*taken*/) {}
  virtual void blockDone(const posteriorRunStatus& /*status*/) {}
  // True ends the run at this block boundary (see posteriorRunObserver).
  virtual bool endHere(const posteriorRunStatus& /*status*/) { return false; }

  // The run has ended: the monitor's files, complete under their temporary
  // names and not renamed (none: it writes nothing). The monitors finish in
  // the order they were attached, so a later one may use an earlier one's
  // figures.
  virtual std::vector<outputFile*> finish(const posteriorRun& run) = 0;
};

class monitorSet : public posteriorRunObserver {
public:
  // Attaches a monitor; the set owns it and gives it back.
  template <class Monitor>
  Monitor& attach(std::unique_ptr<Monitor> monitor) {
    Monitor& attached = *monitor;
    _monitors.push_back(std::move(monitor));
    return attached;
  }

  // Every block to every monitor, in the order attached.
  void samples(int chain, const std::vector<posteriorSample>& taken) override;
  void blockDone(const posteriorRunStatus& status) override;
  // True when any monitor ends the run here (every monitor is asked).
  bool endHere(const posteriorRunStatus& status) override;

  // Finishes every monitor in order, then renames all their files together
  // (outputSet::commitTogether); a failure of either stops the program with
  // its message, "; " and `failureNote`, and leaves every earlier file as it
  // was.
  void commit(const posteriorRun& run, const std::string& failureNote);

private:
  std::vector<std::unique_ptr<posteriorMonitor>> _monitors;
};

#endif
