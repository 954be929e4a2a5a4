#ifndef VANTREL_APPS_RATES_RATESLOG_H
#define VANTREL_APPS_RATES_RATESLOG_H

#include <memory>
#include <string>
#include <vector>

#include "apps/rates/ratesMemory.h"
#include "apps/rates/ratesOptions.h"
#include "apps/rates/ratesRun.h"
#include "common/outputFile.h"
#include "sampler/posteriorRun.h"

// Everything P.log tells of a finished run.
struct ratesRunRecord {
  const ratesOptions& options;
  const ratesInput& input;
  const ratesMemory& memory;
  const ratesStartTree& start;
  const ratesSettings& settings;
  const posteriorRun& chains;
  std::string outcome;
  double startSeconds = 0.0;   // reading and the starting tree
  double burninSeconds = 0.0;  // of the chains' burn-in
  double totalSeconds = 0.0;   // since the program started
  // The checkpoints: where and how often; whence the run was resumed.
  std::vector<std::string> checkpointLines = {};
};

// P.log at path, complete under its temporary name, to be committed with
// the other files of the run.
std::unique_ptr<outputFile> writeRatesLog(const std::string& path, const ratesRunRecord& run);

#endif
