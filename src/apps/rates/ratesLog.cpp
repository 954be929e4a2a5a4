/*
 * Writes the text log of a run from one ratesRunRecord: the data, the sampler's settings, what
 * each chain did, the outcome and the posteriors of the model's parameters. The sections write in
 * turn to one stream, so their order in writeRatesLog is their order in the file. Many lines
 * depend on the run, and the labels of the sampled parameters decide which priors are described.
 * The file is handed back uncommitted, still under its temporary name.
 */
#include "apps/rates/ratesLog.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <ostream>
#include <sstream>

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
  // The format must be one of the table's, since the entry found is used at once.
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
  // The moment the log is written, not the start of the run, and given in UTC so that it does not
  // depend on the machine's time zone.
  const std::time_t now = std::time(nullptr);
  // The stamp takes 23 characters and its terminator.
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&now));
  out << "vantrel-rates " << VANTREL_VERSION << ", " << stamp << '\n'
      << "command line: " << o.commandLine << '\n'
      << "seed: " << o.seed << " (chain i draws from stream i of it)\n"
      << "model: " << run.input.modelText << " with a discrete gamma of " << o.categories << " categories\n"
      << (run.input.defaultModel && run.input.nucleotides ? "note: GTR is the default model of DNA; -m chooses another\n"
                                                          : "")
      << (run.input.matrices.empty() ? ""
                                     : "matrix: sampled with the tree, each of the listed ones with the same prior "
                                       "probability\n")
      << "alignment: " << o.alignment << " (" << formatName(input.format) << ", "
      << (run.input.nucleotides ? (input.rna ? "RNA" : "DNA") : "protein") << ")\n"
      << "taxa: " << run.input.sc.numberOfSeqs() << "\ncolumns: " << run.input.sc.seqLen()
      << "\npatterns: " << run.memory.patterns << "\ngap columns: " << input.allGapColumns.size() << '\n';
  // These columns also stay in the count of columns above; the note tells a reader why their rates
  // show no more than the prior.
  if (!input.allGapColumns.empty())
    out << "note: columns of gaps only are kept; they hold no data, so their rate posterior is the prior "
           "(flag all-gap in the rates table)\n";
  if (!input.noDataColumns.empty())
    out << "columns without data: " << input.noDataColumns.size() << " (only gaps, missing data, X"
        << (run.input.nucleotides ? " and N" : "") << "; flag no-data in the rates table)\n";
  writeReadingLines(out, input);
}

// The priors of the model's own parameters and the moves that sample them.
void writeModelPriorLines(std::ostream& out, const ratesRunRecord& run) {
  // The labels come from the chains themselves, so a prior is described when its parameter is
  // sampled, whatever the model is called.
  const std::vector<std::string>& labels = run.chains.parameterLabels();
  const auto has = [&](const std::string& prefix) {
    // rfind with position 0 tests the start of the label alone: "r(" matches "r(A<->C)" but not a
    // label that has it further in.
    return std::any_of(labels.begin(), labels.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  };
  const posteriorSettings& chain = run.settings.chain;
  if (has("r("))
    out << "prior of the exchangeabilities r(A<->C) .. r(G<->T): flat Dirichlet (each at least 1e-6); move: Dirichlet "
           "proposals, weight "
        << chain.weights.of("rates") << ", and a multiplier of one ratio of two of them (rate ratio), weight "
        << chain.weights.of("rate ratio") << '\n';
  // Sampled frequencies come first; the +F line is for those fixed from the alignment, and with
  // neither nothing is said of them.
  if (has("pi("))
    out << "prior of the frequencies: flat Dirichlet (each at least 1e-6); move: Dirichlet proposals, weight "
        << chain.weights.of("freqs") << '\n';
  else if (run.input.spec.empiricalFrequencies)
    out << "frequencies: the alignment's (+F), fixed\n";
  // Uniform on kappa/(1+kappa) treats kappa and 1/kappa alike: kappa = 1 maps to 0.5, so half the
  // prior lies below 1, and the bounds 0.001 and 1000 mirror each other.
  if (has("kappa"))
    out << "prior of kappa: kappa/(1+kappa) uniform on (0, 1), kappa within [0.001, 1000]; move: multiplier, weight "
        << chain.weights.of("kappa") << '\n';
  if (has("pinv"))
    out << "prior of pinv, the proportion of invariable sites: uniform on (0, 1); move: reflected sliding window, weight "
        << chain.weights.of("pinv") << '\n';
}

// The posterior of each continuous parameter of the model: mean, standard
// deviation and the 2.5 % and 97.5 % quantiles of every chain's kept samples.
void writeParameterPosteriors(std::ostream& out, const ratesRunRecord& run) {
  const std::vector<std::string>& labels = run.chains.parameterLabels();
  for (std::size_t k = 0; k < labels.size(); ++k) {
    // The kept samples of the chains are pooled, so the figures describe them together; a
    // difference between chains shows as a wider spread, not as a line of its own.
    Vdouble all;
    for (int i = 0; i < run.chains.chains(); ++i) {
      const Vdouble& trace = run.chains.parameterTrace(i, k);
      // The start is held to the trace's length: a trace shorter than the part left out adds
      // nothing, where an iterator past its end would be invalid.
      const auto start = static_cast<std::ptrdiff_t>(
          std::min(trace.size(), static_cast<std::size_t>(run.chains.retainedStart())));
      all.insert(all.end(), trace.begin() + start, trace.end());
    }
    // Without samples the mean would divide by 0 and the quantiles would have no element to read.
    if (all.empty()) continue;
    double sum = 0.0;
    for (const double v : all) sum += v;
    const double mean = sum / static_cast<double>(all.size());
    double squares = 0.0;
    for (const double v : all) squares += (v - mean) * (v - mean);
    // The divisor is n - 1, so a single sample has no spread to estimate and is given 0.
    const double sd = all.size() > 1 ? std::sqrt(squares / static_cast<double>(all.size() - 1)) : 0.0;
    // The quantiles pick by position, so the sort must come before they are called.
    std::sort(all.begin(), all.end());
    const auto quantile = [&](double q) {
      // The position is cut to a whole number, without interpolation: of 100 samples, 0.025 gives
      // 2.5 and so index 2, and 0.975 gives index 97. The min keeps the index inside the vector
      // for a q near 1.
      return all[std::min(all.size() - 1, static_cast<std::size_t>(q * static_cast<double>(all.size())))];
    };
    // The number format is set back at the end, as later lines use the same stream.
    out << "posterior of " << labels[k] << ": mean " << std::setprecision(6) << mean << ", sd " << sd
        << ", 95 % interval " << quantile(0.025) << " to " << quantile(0.975) << std::defaultfloat
        << std::setprecision(6) << '\n';
  }
}

// The starting tree, the chains, the priors, the moves and the screen.
void writeSamplerLines(std::ostream& out, const ratesRunRecord& run) {
  const ratesOptions& o = run.options;
  const posteriorSettings& chain = run.settings.chain;
  out << "starting tree: " << run.start.text << '\n'
      << "chains: " << o.chains << " on " << run.settings.threadText << '\n';
  // With one chain there is nothing to swap, so the temperatures and the swap text are left out.
  if (o.heated > 1) {
    out << "heated chains: " << o.heated << " per chain, inverse temperatures";
    // The first item follows a space and the later ones a comma, which leaves no comma at the end
    // of the line; the other lists below work the same way.
    const char* separator = " ";
    for (int i = 0; i < o.heated; ++i) {
      // By the formula printed after the list, three chains with a heat of 0.1 show 1, 0.909091
      // and 0.833333; the first is the cold one.
      out << separator << heatedChainGroup::inverseTemperature(i, o.heat);
      separator = ", ";
    }
    out << " (1 / (1 + " << o.heat << " i)), the likelihood raised to them and the prior not; after every step a "
           "swap of states proposed between two of them drawn at random; only the first (cold) one sampled\n";
  }
  out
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
      << ", topologies uniform\n";
  // Placed directly after the priors of the branch lengths and alpha, so that the priors stand
  // together ahead of the move weights.
  writeModelPriorLines(out, run);
  out << "move weights:";
  const char* separator = " ";
  // The same index picks the name from the move table and the weight from the list in table order,
  // so the two must keep one order. Moves that this run does not use are not listed.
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
  // Chains are indexed from 0 but printed from 1, as in the names of their files.
  for (int i = 0; i < run.chains.chains(); ++i) {
    if (run.settings.screened)
      out << "chain " << i + 1 << " screen: " << run.chains.chain(i).screenPassed() << " of "
          << run.chains.chain(i).screened() << " proposals passed it\n";
    const heatedChainGroup& group = run.chains.group(i);
    if (group.heated() > 1) {
      out << "chain " << i + 1 << " swaps accepted (heats i-j accepted/proposed):";
      const char* separator = " ";
      for (int a = 0; a < group.heated(); ++a) {
        // Starting at a + 1 lists each pair once: three heats give 1-2, 1-3 and 2-3. Both numbers
        // are printed from 1, so heat 1 is the cold chain.
        for (int b = a + 1; b < group.heated(); ++b) {
          // A pair drawn at random may have had no proposal in a short run; its share is then
          // shown as 0.00 instead of dividing by 0.
          const long proposed = group.swapsProposed(a, b);
          // The share is formatted in a stream of its own, so the fixed notation and the two
          // decimals do not carry over to the log's other numbers.
          std::ostringstream share;
          share << std::fixed << std::setprecision(2)
                << (proposed > 0 ? static_cast<double>(group.swapsAccepted(a, b)) / static_cast<double>(proposed)
                                 : 0.0);
          out << separator << a + 1 << '-' << b + 1 << ' ' << share.str() << " (" << group.swapsAccepted(a, b) << '/'
              << proposed << ')';
          separator = ", ";
        }
      }
      out << '\n';
    }
    out << "chain " << i + 1 << " acceptance:";
    const char* separator = " ";
    for (const posteriorChain::moveReport& m : run.chains.chain(i).moves()) {
      // Raw counts, without a share, so a move with no proposals reads 0/0 and needs no special
      // case.
      out << separator << m.name << ' ' << m.accepted << '/' << m.proposed;
      separator = ", ";
    }
    out << '\n';
  }
}

// The stopping rule, the notes, the outcome, the times and the memory.
void writeOutcomeLines(std::ostream& out, const ratesRunRecord& run) {
  const ratesOptions& o = run.options;
  // A count of 0 or more is a fixed length and the limits play no part. Otherwise the quantities
  // named follow the run: TL is left out when the tree is fixed, and the model's parameters when
  // it has none.
  if (o.steps >= 0)
    out << "steps: exactly " << o.steps << " after the burn-in (no stopping rule)\n";
  else
    out << "stopping rule: PSRF <= " << run.settings.run.psrfLimit << " and ESS >= " << run.settings.run.essLimit
        << " for lnL, alpha" << (o.fixTree ? "" : " and TL")
        << (run.chains.parameterLabels().empty() ? "" : " and every parameter of the model")
        << ", and every site's mean rate within "
        << run.settings.run.siteAgreementLimit << " posterior sd between the chains, or " << o.maxSteps
        << " steps\n";
  for (const std::string& note : run.start.notes) out << "note: " << note << '\n';
  for (const std::string& line : run.checkpointLines) out << "checkpoint: " << line << '\n';
  const posteriorRunStatus& status = run.chains.status();
  // retainedStart is a 0-based index: with 1000 samples and a start of 250, 750 are kept and the
  // first of them is sample 251.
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
  writeParameterPosteriors(out, run);
  // The probabilities are matched to the matrices by position, so both lists must have the same
  // order. An empty list writes no line.
  const Vdouble probabilities = run.chains.matrixProbabilities();
  for (std::size_t m = 0; m < probabilities.size(); ++m)
    out << "posterior probability of " << run.input.matrices[m]->name << ": " << std::fixed << std::setprecision(4)
        << probabilities[m] << std::defaultfloat << '\n';
}

}  // namespace

// The caller owns the returned file and must commit it; if it is destroyed before that, the log is
// removed and nothing appears under the final name.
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
