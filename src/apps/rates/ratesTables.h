#ifndef VANTREL_APPS_RATES_RATESTABLES_H
#define VANTREL_APPS_RATES_RATESTABLES_H

#include <memory>
#include <string>
#include <vector>

#include "apps/rates/ratesOptions.h"
#include "apps/rates/ratesOutputs.h"
#include "apps/rates/ratesRun.h"
#include "common/outputFile.h"
#include "sampler/posteriorRun.h"

// The results of a finished run: the two tables and the summary on standard
// output.

// How far the chains agree, on the samples kept: the watched quantities'
// figures, the largest difference between chains in a site's mean rate (at
// site, 0-based; -1 when undefined), and the same relative to the site's
// posterior sd, the stopping rule's criterion.
struct chainAgreement {
  std::vector<quantityDiagnostics> quantities;
  double difference = 0.0;
  int site = -1;
  siteAgreement sites;
  double siteLimit = 0.0;

  static chainAgreement of(const posteriorRun& chains);
};

// P.rates.tsv: per column the reference's residue, the posterior's mean, sd,
// median and 95 % interval, the most probable category's rate and the flag.
std::unique_ptr<outputFile> writeRatesTable(const std::string& path, const ratesInput& input,
                                            const posteriorRun& chains);
// P.con.tree: the majority-rule consensus of every chain's trees kept, one
// line.
std::unique_ptr<outputFile> writeConsensusTree(const std::string& path, const posteriorRun& chains);
// P.diagnostics.tsv; a run that did not end by its rules (a time limit)
// says so in a last row "run", verdict fail, whose detail is `stopNote`.
std::unique_ptr<outputFile> writeDiagnosticsTable(const std::string& path, const chainAgreement& agreement,
                                                  const std::string& stopNote = std::string());

// "converged after N steps per chain" and the like, for the log and the
// summary.
std::string runOutcome(const ratesOptions& o, const posteriorRunStatus& status);
// The summary printed when the files are written.
std::string summaryText(const posteriorRun& chains, const chainAgreement& agreement, const std::string& outcome,
                        const posteriorRunSettings& settings, double runSeconds, const ratesOutputs& names);

#endif
