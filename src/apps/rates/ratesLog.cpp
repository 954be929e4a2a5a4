#include "apps/rates/ratesLog.h"

#include <ctime>
#include <iomanip>
#include <ostream>

#include "apps/common/numberText.h"
#include "common/memoryBudget.h"
#include "sampler/moveTable.h"
#include "sequences/formatTable.h"

#ifndef VANTREL_VERSION
#define VANTREL_VERSION "unknown"
#endif

namespace {

// The lines on the reading of the alignment, beyond its format and type.
void writeReadingLines(std::ostream& out, const alignmentInput::result& input) {
  if (!input.layout.empty()) out << "layout: " << input.layout << '\n';
  if (formatTable::find(input.format)->matchCharacters)
    out << "match characters: " << input.matchCharacters
        << " \".\" read as the first sequence's character in its column\n";
  for (const std::string& note : input.notes) out << "note: " << note << '\n';
  for (const std::string& warning : input.warnings) out << "warning: " << warning << '\n';
}

// The program, the command, the seed, the model and the data.
void writeDataLines(std::ostream& out, const ratesRunRecord& run) {
  const ratesOptions& o = run.options;
  const alignmentInput::result& input = run.input.read;
  const std::time_t now = std::time(nullptr);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&now));
  out << "vantrel-rates " << VANTREL_VERSION << ", " << stamp << '\n'
      << "command line: " << o.commandLine << '\n'
      << "seed: " << o.seed << " (chain i draws from stream i of it)\n"
      << "model: " << run.input.modelText << " with a discrete gamma of " << o.categories << " categories"
      << (run.input.matrices.empty() ? "" : "; the matrix sampled with the tree, each with the same prior probability")
      << '\n'
      << "alignment: " << o.alignment << " (" << formatName(input.format) << ", "
      << (run.input.nucleotides ? (input.rna ? "RNA" : "DNA") : "protein") << ")\n"
      << "taxa: " << run.input.sc.numberOfSeqs() << "\ncolumns: " << run.input.sc.seqLen()
      << "\npatterns: " << run.memory.patterns << "\ngap columns: " << input.allGapColumns.size() << '\n';
  if (!input.allGapColumns.empty())
    out << "note: columns of gaps only are kept; they hold no data, so their rate posterior is the prior "
           "(flag all-gap in the rates table)\n";
  if (!input.noDataColumns.empty())
    out << "columns without data: " << input.noDataColumns.size() << " (only gaps, missing data, X"
        << (run.input.nucleotides ? " and N" : "") << "; flag no-data in the rates table)\n";
  writeReadingLines(out, input);
}

// The starting tree, the chains, the priors, the moves and the screen.
void writeSamplerLines(std::ostream& out, const ratesRunRecord& run) {
  const ratesOptions& o = run.options;
  const posteriorSettings& chain = run.settings.chain;
  out << "starting tree: " << run.start.text << '\n'
      << "chains: " << o.chains << " on " << run.settings.threadText << '\n'
      << "burn-in: " << o.burnin << " steps per chain, with step-size tuning"
      << (run.settings.screened ? ", on the screen's likelihood alone" : "")
      << "; its states are left out of the chain logs and trees\n"
      << "thinning: a sample every " << o.thin << " steps\n"
      << "burn-in fraction: " << o.burninFraction
      << " of each chain's samples, the first, left out of the rates, the consensus tree and the stopping rule (in "
         "whole blocks of samples: at most that share, and at least two thirds of it or all but 16 samples)\n"
      << "trees file: " << run.settings.treesText << '\n'
      << "consensus tree: the majority-rule consensus of every chain's trees kept, supports the share of the trees "
         "holding each split, lengths their means over those trees\n"
      << "priors: branch lengths " << chain.branchPrior->text() << ", alpha " << chain.alphaPrior->text()
      << ", topologies uniform\n"
      << "move weights:";
  const char* separator = " ";
  for (const std::size_t i : presentMoves(chain)) {
    out << separator << moveTable()[i].name << ' ' << chain.weights.inTableOrder()[i];
    separator = ", ";
  }
  out << '\n';
  if (run.settings.screened)
    out << "screen: the same model with a gamma of " << o.screenCategories
        << " categories; after the burn-in each proposal of a one-branch, NNI or SPR move passes it before the "
           "likelihood of "
        << o.categories << " categories decides (two-stage acceptance, the posterior sampled unchanged)\n";
  else
    out << "screen: none\n";
}

// Each chain's screen and acceptance.
void writeChainLines(std::ostream& out, const ratesRunRecord& run) {
  for (int i = 0; i < run.chains.chains(); ++i) {
    if (run.settings.screened)
      out << "chain " << i + 1 << " screen: " << run.chains.chain(i).screenPassed() << " of "
          << run.chains.chain(i).screened() << " proposals passed it\n";
    out << "chain " << i + 1 << " acceptance:";
    const char* separator = " ";
    for (const posteriorChain::moveReport& m : run.chains.chain(i).moves()) {
      out << separator << m.name << ' ' << m.accepted << '/' << m.proposed;
      separator = ", ";
    }
    out << '\n';
  }
}

// The stopping rule, the notes, the outcome, the times and the memory.
void writeOutcomeLines(std::ostream& out, const ratesRunRecord& run) {
  const ratesOptions& o = run.options;
  if (o.steps >= 0)
    out << "steps: exactly " << o.steps << " after the burn-in (no stopping rule)\n";
  else
    out << "stopping rule: PSRF <= " << run.settings.run.psrfLimit << " and ESS >= " << run.settings.run.essLimit
        << " for lnL, alpha" << (o.fixTree ? "" : " and TL") << ", and every site's mean rate within "
        << run.settings.run.siteAgreementLimit << " posterior sd between the chains, or " << o.maxSteps
        << " steps\n";
  for (const std::string& note : run.start.notes) out << "note: " << note << '\n';
  for (const std::string& line : run.checkpointLines) out << "checkpoint: " << line << '\n';
  const posteriorRunStatus& status = run.chains.status();
  out << "steps made: " << status.steps << " per chain\nsamples: " << status.samples << " per chain\n"
      << "samples kept: " << status.samples - run.chains.retainedStart() << " per chain (from sample "
      << run.chains.retainedStart() + 1 << ")\n"
      << "outcome: " << run.outcome << '\n'
      << "time reading and starting trees: " << secondsText(run.startSeconds) << " s\n"
      << "time of the burn-in: " << secondsText(run.burninSeconds) << " s\n"
      << "time in all: " << secondsText(run.totalSeconds) << " s\n"
      << run.memory.text() << '\n'
      << "memory peak: " << memoryText(peakResidentBytes()) << " resident\n";
}

// The posterior of the model's own parameters: each matrix's probability
// when the chains average over several.
void writeModelPosterior(std::ostream& out, const ratesRunRecord& run) {
  const Vdouble probabilities = run.chains.matrixProbabilities();
  for (std::size_t m = 0; m < probabilities.size(); ++m)
    out << "posterior probability of " << run.input.matrices[m]->name << ": " << std::fixed << std::setprecision(4)
        << probabilities[m] << std::defaultfloat << '\n';
}

}  // namespace

std::unique_ptr<outputFile> writeRatesLog(const std::string& path, const ratesRunRecord& run) {
  auto log = std::make_unique<outputFile>(path);
  std::ostream& out = log->stream();
  writeDataLines(out, run);
  writeSamplerLines(out, run);
  writeChainLines(out, run);
  writeOutcomeLines(out, run);
  writeModelPosterior(out, run);
  return log;
}
