/*
 * Turns the state of finished chains into the text a user reads: two tab-separated tables, a
 * consensus tree and a printed summary. The writers share one pattern: open an outputFile on the
 * path, fill its stream and hand ownership to the caller, without committing it themselves. The
 * agreement between chains is gathered once into a chainAgreement, from which both the diagnostics
 * table and the summary take their figures and verdicts, so the two cannot differ. Small local
 * helpers keep the wording of verdicts and flags the same wherever they appear.
 */
#include "apps/rates/ratesTables.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <set>
#include <sstream>

#include "apps/common/numberText.h"
#include "trees/consensusTree.h"

namespace {

// Being unwatched is tested first, so such a quantity reads "fixed" whatever its passed flag
// holds.
std::string passText(const quantityDiagnostics& q) { return !q.watched ? "fixed" : q.passed ? "pass" : "fail"; }

// The rates table's columns mean .. upper95 of every pattern, computed once
// for all the columns of a pattern.
std::vector<std::string> patternStatistics(const std::vector<siteRatePosterior>& patterns) {
  // The result keeps the order of the patterns, because writeRatesTable looks entries up by
  // pattern index.
  std::vector<std::string> columns;
  columns.reserve(patterns.size());
  for (const siteRatePosterior& p : patterns) {
    // A pattern without any weight has no distribution to take an interval from, so the interval
    // is not asked for and both its bounds become NAN.
    const bool any = p.weight() > 0.0;
    const siteRatePosterior::interval hpd =
        any ? p.highestDensityInterval(0.95) : siteRatePosterior::interval{NAN, NAN};
    columns.push_back(tableNumber(p.mean()) + '\t' + tableNumber(p.sd()) + '\t' + tableNumber(p.median()) + '\t' +
                      tableNumber(hpd.lower) + '\t' + tableNumber(hpd.upper));
  }
  return columns;
}

// The flag of a column in the rates table.
const char* columnFlag(const std::set<int>& gapColumns, const std::set<int>& noDataColumns, int pos) {
  // The order decides for a column that is in both sets: it is flagged "all-gap", not "no-data".
  if (gapColumns.count(pos) != 0) return "all-gap";
  if (noDataColumns.count(pos) != 0) return "no-data";
  return "-";
}

}  // namespace

chainAgreement chainAgreement::of(const posteriorRun& chains) {
  chainAgreement agreement;
  // The call gives two results: it returns the difference and writes the 0-based site where it
  // occurs through the pointer.
  agreement.difference = chains.largestChainDifference(&agreement.site);
  agreement.quantities = chains.diagnostics();
  agreement.sites = chains.siteRateAgreement();
  agreement.siteLimit = chains.settings().siteAgreementLimit;
  return agreement;
}

std::unique_ptr<outputFile> writeRatesTable(const std::string& path, const ratesInput& input,
                                            const posteriorRun& chains) {
  // These texts are indexed by pattern, while mapRates below is indexed by position; the loop
  // therefore goes through patternOfPosition for the first and uses pos directly for the second.
  const std::vector<std::string> patternColumns = patternStatistics(chains.mergedPatternPosteriors());
  const Vdouble mapRates = chains.mostProbableCategoryRates();
  auto rates = std::make_unique<outputFile>(path);
  std::ostream& out = rates->stream();
  out << "site\tresidue\tmean\tsd\tmedian\tlower95\tupper95\tmap\tflag\n";
  const std::set<int> gapColumns(input.read.allGapColumns.begin(), input.read.allGapColumns.end());
  const std::set<int> noDataColumns(input.read.noDataColumns.begin(), input.read.noDataColumns.end());
  const std::string& referenceText = input.read.residues[static_cast<std::size_t>(input.referenceId)];
  for (int pos = 0; pos < input.sc.seqLen(); ++pos) {
    // The reference's character as read (a gap "-" whether written - or _).
    const char read = referenceText[static_cast<std::size_t>(pos)];
    const std::string residue(1, read == '_' ? '-' : read);
    // Sites are counted from 1 in the file and from 0 in the code, so pos 0 is written as site 1.
    // The pattern's text already holds five columns with their inner tabs.
    out << pos + 1 << '\t' << residue << '\t'
        << patternColumns[static_cast<std::size_t>(chains.patternOfPosition(pos))] << '\t'
        << tableNumber(mapRates[static_cast<std::size_t>(pos)]) << '\t'
        << columnFlag(gapColumns, noDataColumns, pos) << '\n';
  }
  return rates;
}

std::unique_ptr<outputFile> writeConsensusTree(const std::string& path, const posteriorRun& chains) {
  auto consensus = std::make_unique<outputFile>(path);
  // The splits are merged over the chains first, so the majority is taken over their pooled trees
  // and not chain by chain.
  consensus->stream() << dendrix_v1_0_0::consensusTree::majorityRule(chains.mergedSplits()) << '\n';
  return consensus;
}

namespace {

// "pass", "fail", or "NA" with one chain.
std::string siteVerdict(const siteAgreement& sites) { return !sites.watched ? "NA" : sites.passed ? "pass" : "fail"; }

// "0.123 posterior sd at site 89 (0.0647 in rate), at most 0.5"
std::string siteDetail(const chainAgreement& agreement) {
  const siteAgreement& sites = agreement.sites;
  // With a single chain there is nothing to compare, so this returns before the figures are used.
  if (!sites.watched) return "one chain: not compared";
  // The stored site is 0-based: a value of 88 is shown as site 89.
  return tableNumber(sites.largest, 4) + " posterior sd at site " + std::to_string(sites.site + 1) + " (" +
         tableNumber(sites.difference, 4) + " in rate), at most " + tableNumber(agreement.siteLimit, 4);
}

}  // namespace

std::unique_ptr<outputFile> writeDiagnosticsTable(const std::string& path, const chainAgreement& agreement,
                                                  const std::string& stopNote) {
  auto diagnostics = std::make_unique<outputFile>(path);
  std::ostream& out = diagnostics->stream();
  out << "quantity\tess\tpsrf\tverdict\tdetail\n";
  for (const auto& q : agreement.quantities)
    out << q.name << '\t' << tableNumber(q.ess, 5) << '\t' << tableNumber(q.psrf, 5) << '\t' << passText(q)
        << "\t-\n";
  // This row is written even with one chain, its verdict then being NA. The ESS and PSRF do not
  // apply to it and are filled with NA, which keeps five columns in every row.
  out << "site_mean_rate\tNA\tNA\t" << siteVerdict(agreement.sites)
      << "\tlargest difference between chains in a site's mean rate: " << siteDetail(agreement) << '\n';
  if (!stopNote.empty()) out << "run\tNA\tNA\tfail\t" << stopNote << '\n';
  return diagnostics;
}

std::string runOutcome(const ratesOptions& o, const posteriorRunStatus& status) {
  // A step count of 0 or more means a fixed length was asked for; it is tested first, so the
  // outcome then says nothing of convergence.
  if (o.steps >= 0) return "ran the " + std::to_string(o.steps) + " steps asked for after the burn-in";
  if (status.converged) return "converged after " + std::to_string(status.steps) + " steps per chain";
  // The larger of the two limits is named: with --max-steps 1000 and a burn-in of 5000 the text
  // says 5000.
  return "DID NOT CONVERGE within " + std::to_string(std::max(o.maxSteps, o.burnin)) +
         " steps per chain (--max-steps): the rates are written but the chains had not agreed";
}

std::string summaryText(const posteriorRun& chains, const chainAgreement& agreement, const std::string& outcome,
                        const posteriorRunSettings& settings, double runSeconds, const ratesOutputs& names) {
  const posteriorRunStatus& status = chains.status();
  std::ostringstream summary;
  // The number of leading samples left out, which is also the index of the first one kept: 100
  // samples with 25 left out print "75 kept".
  const long left = chains.retainedStart();
  summary << "\n"
          << status.samples << " samples per chain after " << status.steps << " steps";
  if (left > 0) summary << " (the first " << left << " left out, " << status.samples - left << " kept)";
  summary << "; " << outcome << "\n\n"
          << "quantity   ESS (summed)   PSRF     verdict\n";
  // The widths 11, 15 and 9 match the header text above. A width holds for the next item only, so
  // it is set again for each column.
  for (const auto& q : agreement.quantities)
    summary << std::left << std::setw(11) << q.name << std::setw(15) << tableNumber(q.ess, 5) << std::setw(9)
            << tableNumber(q.psrf, 5) << passText(q) << '\n';
  // The site rates have no ESS or PSRF, so the name is padded over all three columns, 11 + 15 + 9
  // = 35, to bring its verdict under the others.
  summary << std::left << std::setw(35) << "site rates" << siteVerdict(agreement.sites) << '\n'
          << "limits: PSRF <= " << settings.psrfLimit << ", ESS >= " << settings.essLimit
          << ", chains' site means within " << settings.siteAgreementLimit << " posterior sd\n"
          << "largest difference between chains in a site's mean rate: " << siteDetail(agreement) << '\n'
          << "sampling took " << secondsText(runSeconds) << " s\n"
          << "written: " << names.listed(", .log") << '\n';
  return summary.str();
}
