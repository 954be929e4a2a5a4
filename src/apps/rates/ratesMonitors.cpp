/*
 * Each finish writes its result from the ended run, keeps the file in the monitor and hands out a
 * plain pointer, which is valid only while the monitor lives and is not finished again.
 */
#include "apps/rates/ratesMonitors.h"

std::vector<outputFile*> consensusMonitor::finish(const posteriorRun& run) {
  _file = writeConsensusTree(_path, run);
  return {_file.get()};
}

std::vector<outputFile*> siteRatesMonitor::finish(const posteriorRun& run) {
  _file = writeRatesTable(_path, _input, run);
  return {_file.get()};
}

std::vector<outputFile*> diagnosticsMonitor::finish(const posteriorRun& run) {
  _agreement = chainAgreement::of(run);
  _file = writeDiagnosticsTable(_path, _agreement, _stopNote);
  return {_file.get()};
}

std::vector<outputFile*> runLogMonitor::finish(const posteriorRun& /*run*/) {
  // Taken just before writing, so that the total covers the work done up to here.
  _record.burninSeconds = _observer.burninSeconds();
  _record.totalSeconds = secondsSince(_start);
  _file = writeRatesLog(_path, _record);
  return {_file.get()};
}
