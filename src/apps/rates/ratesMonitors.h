#ifndef VANTREL_APPS_RATES_RATESMONITORS_H
#define VANTREL_APPS_RATES_RATESMONITORS_H

#include <memory>
#include <string>
#include <vector>

#include "apps/rates/ratesLog.h"
#include "apps/rates/ratesProgress.h"
#include "apps/rates/ratesRun.h"
#include "apps/rates/ratesTables.h"
#include "common/outputFile.h"
#include "sampler/posteriorMonitor.h"

// The results of a vantrel-rates run written when its chains have ended, one
// monitor each. The program attaches them to the run's monitorSet after the
// chain logs and trees (ratesObserver), in this order, which is also the
// order of their figures: P.con.tree, P.rates.tsv, P.diagnostics.tsv, and
// P.log last.

// P.con.tree.
class consensusMonitor : public posteriorMonitor {
public:
  explicit consensusMonitor(std::string path) : _path(std::move(path)) {}
  std::vector<outputFile*> finish(const posteriorRun& run) override;

private:
  std::string _path;
  std::unique_ptr<outputFile> _file;
};

// P.rates.tsv.
class siteRatesMonitor : public posteriorMonitor {
public:
  siteRatesMonitor(std::string path, const ratesInput& input) : _path(std::move(path)), _input(input) {}
  std::vector<outputFile*> finish(const posteriorRun& run) override;

private:
  std::string _path;
  const ratesInput& _input;
  std::unique_ptr<outputFile> _file;
};

// P.diagnostics.tsv, and the chains' agreement it gives, for the summary.
class diagnosticsMonitor : public posteriorMonitor {
public:
  explicit diagnosticsMonitor(std::string path) : _path(std::move(path)) {}
  std::vector<outputFile*> finish(const posteriorRun& run) override;
  const chainAgreement& agreement() const { return _agreement; }
  // The note of a run stopped before its end (the time limit), for the
  // table's run row.
  void stoppedEarly(std::string note) { _stopNote = std::move(note); }

private:
  std::string _path;
  std::string _stopNote;
  chainAgreement _agreement;
  std::unique_ptr<outputFile> _file;
};

// P.log: the run's record, completed by the program when the chains have
// ended (its outcome, the checkpoint lines), and the times as they are when
// it is written.
class runLogMonitor : public posteriorMonitor {
public:
  runLogMonitor(std::string path, ratesRunRecord record, const ratesObserver& observer, ratesClock::time_point start)
      : _path(std::move(path)), _record(std::move(record)), _observer(observer), _start(start) {}
  std::vector<outputFile*> finish(const posteriorRun& run) override;
  ratesRunRecord& record() { return _record; }

private:
  std::string _path;
  ratesRunRecord _record;
  const ratesObserver& _observer;
  ratesClock::time_point _start;
  std::unique_ptr<outputFile> _file;
};

#endif
