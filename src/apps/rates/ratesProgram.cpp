#include "apps/rates/ratesProgram.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "apps/rates/ratesMemory.h"
#include "apps/rates/ratesOptions.h"
#include "apps/rates/ratesStart.h"
#include "apps/rates/userStartTree.h"
#include "common/errorMsg.h"
#include "common/interruption.h"
#include "common/memoryBudget.h"
#include "common/memoryFailure.h"
#include "common/outputFile.h"
#include "common/outputSet.h"
#include "common/runLock.h"
#include "common/standardOutput.h"
#include "common/taskRunner.h"
#include "estimators/likeDist.h"
#include "models/gammaDistribution.h"
#include "models/modelTable.h"
#include "sampler/posteriorRun.h"
#include "sequences/alignmentInput.h"
#include "trees/treeUtil.h"

#ifndef VANTREL_VERSION
#define VANTREL_VERSION "unknown"
#endif

namespace {

using clockType = std::chrono::steady_clock;

double secondsSince(clockType::time_point start) {
  return std::chrono::duration<double>(clockType::now() - start).count();
}

// A number as the tables write it: six significant digits, NA when missing.
std::string number(double x, int digits = 6) {
  if (!std::isfinite(x)) return "NA";
  std::ostringstream out;
  // Whole numbers of more digits than asked for in full, never 1.2e+03.
  if (std::abs(x) >= std::pow(10.0, digits))
    out << std::fixed << std::setprecision(0) << x;
  else
    out << std::setprecision(digits) << x;
  return out.str();
}

// Seconds, to the millisecond.
std::string seconds(double x) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(3) << x;
  return out.str();
}

std::string passText(const quantityDiagnostics& q) { return !q.watched ? "fixed" : q.passed ? "pass" : "fail"; }

// The shortest branch a chain starts from: a length of 0 would stay 0 under
// multiplying moves.
constexpr double shortestStartLength = 1e-6;

struct lengthRepair {
  int missing = 0;
  int raised = 0;
};

lengthRepair repairLengths(dendrix_v1_0_0::tree& et, double missingLength) {
  lengthRepair repair;
  std::vector<dendrix_v1_0_0::tree::nodeP> nodes;
  et.getAllNodes(nodes, et.getRoot());
  for (auto* node : nodes) {
    if (node->isRoot()) continue;
    if (node->dis2father() < 0.0) {
      node->setDisToFather(missingLength);
      ++repair.missing;
    } else if (node->dis2father() < shortestStartLength) {
      node->setDisToFather(shortestStartLength);
      ++repair.raised;
    }
  }
  return repair;
}

// Steps per second of each chain over the last window of at least five
// seconds (from the start until the first window closes), so that a run that
// slows down shows it.
class stepRate {
public:
  explicit stepRate(clockType::time_point start) : _mark(start) {}

  double update(long steps) {
    const double since = secondsSince(_mark);
    if (!(since > 0.0)) return _rate;
    const double current = static_cast<double>(steps - _markSteps) / since;
    if (since >= window || !_measured) _rate = current;
    if (since >= window) {
      _measured = true;
      _mark = clockType::now();
      _markSteps = steps;
    }
    return _rate;
  }

private:
  static constexpr double window = 5.0;
  clockType::time_point _mark;
  long _markSteps = 0;
  double _rate = 0.0;
  bool _measured = false;
};

// The progress on standard error: one live line on a terminal, otherwise a
// line at every tenth of the run and at least every minute.
class progressDisplay {
public:
  progressDisplay(bool quiet, long burnin, long totalSteps, double essLimit, bool fixedSteps)
      : _quiet(quiet),
        _terminal(isatty(STDERR_FILENO) == 1),
        _burnin(burnin),
        _total(totalSteps),
        _essLimit(essLimit),
        _fixedSteps(fixedSteps),
        _start(clockType::now()),
        _lastLine(_start),
        _rate(_start) {}

  void show(const posteriorRunStatus& status) {
    if (_quiet) return;
    double ess = NAN;
    double psrf = NAN;
    if (!status.quantities.empty()) {
      ess = INFINITY;
      psrf = 0.0;
      for (const auto& q : status.quantities) {
        if (!q.watched) continue;
        ess = std::min(ess, q.ess);
        if (std::isnan(q.psrf) || std::isnan(psrf)) psrf = NAN;
        else psrf = std::max(psrf, q.psrf);
      }
    }
    // The share of the run done: of the fixed steps; or, under the stopping
    // rule, of the burn-in while in it, then of the steps the ESS so far
    // (which grows with the samples) projects, at most the step limit.
    const double steps = static_cast<double>(status.steps);
    double fraction = steps / static_cast<double>(std::max(1L, _total));
    if (!_fixedSteps) {
      if (status.burnin) {
        fraction = steps / static_cast<double>(std::max(1L, _burnin));
      } else if (ess > 0.0) {
        const double sampling = steps - static_cast<double>(_burnin);
        const double projected = std::min(static_cast<double>(_total),
                                          static_cast<double>(_burnin) + sampling / std::min(1.0, ess / _essLimit));
        fraction = steps / projected;
      } else {
        fraction = 0.0;
      }
    }
    fraction = std::min(1.0, fraction);
    const double elapsed = secondsSince(_start);
    std::ostringstream line;
    line << (status.burnin ? "burn-in" : "sampling") << "  step " << status.steps << "  samples " << status.samples
         << "  lnL " << std::fixed << std::setprecision(2) << status.logLikelihood << "  alpha " << std::setprecision(3)
         << status.alpha << std::defaultfloat;
    if (!status.burnin) line << "  ESS " << number(ess, 4) << "  PSRF " << number(psrf, 4);
    line << "  elapsed " << clockText(elapsed) << "  steps/s " << std::lround(_rate.update(status.steps));
    if (fraction > 0.0 && fraction < 1.0)
      line << (status.burnin && !_fixedSteps ? "  burn-in left ~" : "  left ~")
           << clockText(elapsed * (1.0 - fraction) / fraction);
    if (_terminal) {
      std::cerr << '\r' << line.str() << "\x1b[K" << std::flush;
      _live = true;
      return;
    }
    // the tenths are counted per phase: the burn-in's, then the sampling's
    if (status.burnin != _inBurnin) {
      _inBurnin = status.burnin;
      _lastTenth = -1;
    }
    const int tenth = static_cast<int>(fraction * 10.0);
    if (tenth > _lastTenth || secondsSince(_lastLine) >= 60.0) {
      _lastTenth = std::max(_lastTenth, tenth);
      _lastLine = clockType::now();
      std::cerr << line.str() << '\n' << std::flush;
    }
  }

  void finish() {
    if (_live) std::cerr << '\n' << std::flush;
    _live = false;
  }

private:
  bool _quiet;
  bool _terminal;
  long _burnin;
  long _total;
  double _essLimit;
  bool _fixedSteps;
  clockType::time_point _start;
  clockType::time_point _lastLine;
  stepRate _rate;
  int _lastTenth = 0;
  bool _inBurnin = true;
  bool _live = false;
};

// Writes each chain's trace and trees as the blocks come in.
class ratesObserver : public posteriorRunObserver {
public:
  ratesObserver(const std::string& prefix, int chains, progressDisplay& progress) : _progress(progress) {
    for (int i = 0; i < chains; ++i) {
      _logs.push_back(std::make_unique<outputFile>(prefix + ".chain" + std::to_string(i + 1) + ".log"));
      _logs.back()->stream() << "state\tlnL\talpha\tTL\n";
      _trees.push_back(std::make_unique<outputFile>(prefix + ".chain" + std::to_string(i + 1) + ".trees"));
    }
  }

  void samples(int chain, const std::vector<posteriorSample>& taken) override {
    outputFile& logFile = *_logs[static_cast<std::size_t>(chain)];
    outputFile& treesFile = *_trees[static_cast<std::size_t>(chain)];
    std::ostream& log = logFile.stream();
    std::ostream& trees = treesFile.stream();
    log << std::setprecision(10);
    for (const posteriorSample& s : taken) {
      log << s.state << '\t' << s.logLikelihood << '\t' << s.alpha << '\t' << s.treeLength << '\n';
      trees << s.newick << '\n';
    }
    // A write that failed (a full disk) stops the run now, not at its end.
    logFile.flush();
    treesFile.flush();
  }

  void blockDone(const posteriorRunStatus& status) override {
    if (!status.burnin && !_burninEnded) {
      _burninEnded = true;
      _burninSeconds = secondsSince(_start);
    }
    _progress.show(status);
  }

  // The chains' trees in one file, chain 1's first, complete under its
  // temporary name; each chain's file is read back whole.
  std::unique_ptr<outputFile> joinTrees(const std::string& treesPath) {
    auto all = std::make_unique<outputFile>(treesPath);
    for (auto& trees : _trees) {
      trees->finish();
      std::ifstream in(trees->temporaryPath(), std::ios::binary);
      if (!in) errorMsg::reportError(trees->path() + ": cannot be read back (" + std::strerror(errno) + ")");
      char buffer[1 << 16];
      while (in.read(buffer, sizeof buffer) || in.gcount() > 0) all->stream().write(buffer, in.gcount());
      if (in.bad()) errorMsg::reportError(trees->path() + ": cannot be read back");
      all->flush();
    }
    return all;
  }
  // The chain logs, to be committed with the other files of the run.
  std::vector<outputFile*> logs() const {
    std::vector<outputFile*> files;
    for (const auto& log : _logs) files.push_back(log.get());
    return files;
  }

  double burninSeconds() const { return _burninEnded ? _burninSeconds : secondsSince(_start); }

private:
  progressDisplay& _progress;
  std::vector<std::unique_ptr<outputFile>> _logs;
  std::vector<std::unique_ptr<outputFile>> _trees;
  clockType::time_point _start = clockType::now();
  bool _burninEnded = false;
  double _burninSeconds = 0.0;
};

// vantrel-plot beside this executable, then on PATH; empty when absent.
std::string findPlotProgram() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path beside = self.parent_path() / "vantrel-plot";
    if (access(beside.c_str(), X_OK) == 0) return beside.string();
  }
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const std::filesystem::path candidate = std::filesystem::path(dir) / "vantrel-plot";
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

std::string shellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The rates table's columns mean .. upper95 of every pattern, computed once
// for all the columns of a pattern.
std::vector<std::string> patternStatistics(const std::vector<siteRatePosterior>& patterns) {
  std::vector<std::string> columns;
  columns.reserve(patterns.size());
  for (const siteRatePosterior& p : patterns) {
    const bool any = p.weight() > 0.0;
    const siteRatePosterior::interval hpd =
        any ? p.highestDensityInterval(0.95) : siteRatePosterior::interval{NAN, NAN};
    columns.push_back(number(p.mean()) + '\t' + number(p.sd()) + '\t' + number(p.median()) + '\t' +
                      number(hpd.lower) + '\t' + number(hpd.upper));
  }
  return columns;
}

// A directory given as a file is refused here: the readers would meet it
// as a read error in the middle of the stream.
void requireFile(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) errorMsg::reportError(path + ": is a folder, not a file");
}

// The prefix of the outputs. A prefix that ends in "/" names a folder: the
// files are written in it under the alignment's file name.
std::string outputPrefix(const std::string& given, const std::string& alignment) {
  if (given.empty()) return alignment;
  if (given.back() != '/') return given;
  return given + std::filesystem::path(alignment).filename().string();
}

// The log's lines on the reading of the alignment, beyond its format and
// type.
void writeReadingLines(std::ostream& out, const alignmentInput::result& input) {
  if (!input.layout.empty()) out << "layout: " << input.layout << '\n';
  if (input.format == alignmentFormat::phylip || input.format == alignmentFormat::molphy)
    out << "match characters: " << input.matchCharacters
        << " \".\" read as the first sequence's character in its column\n";
  for (const std::string& note : input.notes) out << "note: " << note << '\n';
  for (const std::string& warning : input.warnings) out << "warning: " << warning << '\n';
}

// The flag of a column in the rates table.
const char* columnFlag(const std::set<int>& gapColumns, const std::set<int>& noDataColumns, int pos) {
  if (gapColumns.count(pos) != 0) return "all-gap";
  if (noDataColumns.count(pos) != 0) return "no-data";
  return "-";
}

// A stop of the run before its files are committed, said so.
[[noreturn]] void withNothingWritten(const fatalError& stop) {
  std::string text = stop.text();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  throw fatalError(text + "; " + outputSet::nothingWritten() + "\n", stop.exitCode(), stop.outputText());
}

}  // namespace

int runRatesProgram(int argc, const char* const* argv) {
  const clockType::time_point start = clockType::now();
  const ratesOptions o = parseRatesOptions(argc, argv);
  requireFile(o.alignment);
  if (!o.tree.empty()) requireFile(o.tree);

  // The alignment.
  memoryFailure::setPhase("reading the alignment");
  const alignmentInput::result input =
      alignmentInput::read(o.alignment, o.format.empty() ? alignmentFormat::automatic : formatFromName(o.format),
                           o.type.empty() ? residueType::automatic : residueTypeFromName(o.type));
  for (const std::string& warning : input.warnings) std::cerr << "vantrel-rates: warning: " << warning << '\n';
  const modelAlphabet data =
      input.type == residueType::nucleotide ? modelAlphabet::nucleotides : modelAlphabet::aminoAcids;
  const std::string modelName = !o.model.empty() ? o.model : data == modelAlphabet::nucleotides ? "JC" : "LG";
  const modelEntry& model = modelTable::requireModel(modelName, data);
  const sequenceContainer1G& original = input.container;

  int referenceId = original.begin()->id();
  if (!o.reference.empty()) {
    referenceId = original.getId(o.reference, false);
    if (referenceId < 0)
      errorMsg::reportError(o.alignment + ": no sequence is named " + o.reference + " (--reference)");
  }

  sequenceContainer1G sc = original;
  sc.changeGapsToMissingData();
  // The run's memory, checked before anything heavy is made.
  const ratesMemory memory = ratesMemory::check(o, sc, model.alphabetSize());
  const std::unique_ptr<stochasticProcess> process =
      modelTable::makeProcess(model, gammaDistribution(1.0, o.categories));
  std::vector<std::string> notes;

  // The starting tree.
  memoryFailure::setPhase("building the starting tree");
  dendrix_v1_0_0::tree startTree;
  std::string startText;
  std::vector<std::string> names;
  for (const sequence& s : sc) names.push_back(s.name());
  if (!o.tree.empty()) {
    userStartTree user = readUserStartTree(o.tree, names, o.fixTree);
    startTree = std::move(user.et);
    startText = "the tree of " + o.tree + (o.fixTree ? ", fixed (topology and branch lengths)" : "");
    for (const std::string& note : user.notes) std::cerr << "vantrel-rates: note: " << note << '\n';
    notes.insert(notes.end(), user.notes.begin(), user.notes.end());
  } else {
    const std::unique_ptr<stochasticProcess> distanceProcess =
        modelTable::makeProcess(model, gammaDistribution(1.0, 4));
    const likeDist distance(model.alphabetSize(), *distanceProcess, 0.0001, 5.0);
    // The distances are the same on any number of threads; they may use all
    // the threads asked for, even beyond the number of chains.
    const int distanceThreads = o.threads > 0 ? o.threads : taskRunner::usableCores();
    std::optional<dendrix_v1_0_0::tree> joined =
        neighbourJoiningStart(distance, sc, distanceThreads, o.quiet, interruption::flag());
    if (!joined)
      interruption::stop("vantrel-rates: stopped by " + interruption::signalName() +
                         " while building the starting tree; complete: nothing; nothing written");
    startTree = std::move(*joined);
    repairLengths(startTree, 0.1);
    startText = "neighbour joining of maximum-likelihood distances (" + std::string(model.name) +
                "+G4, alpha 1), each chain after its own random interchanges";
  }
  const double startSeconds = secondsSince(start);
  // The outputs must not overwrite an earlier run's.
  const std::string prefix = outputPrefix(o.prefix, o.alignment);
  std::vector<std::string> outputs = {prefix + ".rates.tsv", prefix + ".trees", prefix + ".diagnostics.tsv",
                                      prefix + ".log"};
  for (int i = 1; i <= o.chains; ++i) outputs.push_back(prefix + ".chain" + std::to_string(i) + ".log");
  // One run at a time writes the files of a prefix: a second run stops here.
  // No file the run writes may be one of its inputs.
  {
    std::vector<std::string> written = {prefix + ".lock"};
    for (const std::string& path : outputs)
      for (const std::string& name : outputSet::namesWritten(path)) written.push_back(name);
    for (int i = 1; i <= o.chains; ++i)
      written.push_back(outputFile::temporaryName(prefix + ".chain" + std::to_string(i) + ".trees"));
    outputSet::requireNoInputs(written, {{o.alignment, "the alignment (-s)"}, {o.tree, "the tree (-t)"}},
                               "choose another --prefix");
  }
  const runLock prefixLock(prefix + ".lock", "the files " + prefix + ".*");
  outputSet::requireNoFolders(outputs, "nothing of this run was written");
  // IQ-TREE, for one, writes its log as ALIGNMENT.log, the default P.log:
  // another program's log is not an earlier run's, and --redo keeps it too.
  {
    std::ifstream earlierLog(prefix + ".log", std::ios::binary);
    std::string first;
    if (earlierLog && std::getline(earlierLog, first) && first.rfind("vantrel-rates ", 0) != 0)
      errorMsg::reportError(prefix +
                            ".log: exists and is not the log of a vantrel-rates run (IQ-TREE, for one, writes its "
                            "log there); choose another --prefix");
  }
  if (!o.redo) {
    for (const std::string& path : outputs) {
      if (std::filesystem::exists(path))
        errorMsg::reportError(path +
                              ": exists from an earlier run; use --redo to overwrite it or --prefix to name "
                              "other files");
    }
  }

  // The chains.
  posteriorSettings chainSettings;
  chainSettings.categories = o.categories;
  chainSettings.screenCategories = o.screenCategories;
  chainSettings.savingLevels = memory.savingLevels;
  const bool screened = o.screenCategories > 0 && o.screenCategories < o.categories;
  chainSettings.branchLengthPriorMean = o.branchPriorMean;
  chainSettings.alphaPriorMean = o.alphaPriorMean;
  if (!o.weights.empty()) {
    chainSettings.branchWeight = o.weights[0];
    chainSettings.treeLengthWeight = o.weights[1];
    chainSettings.nniWeight = o.weights[2];
    chainSettings.alphaWeight = o.weights[3];
    chainSettings.sprWeight = o.weights[4];
  }
  if (o.fixTree) {
    chainSettings.branchWeight = chainSettings.treeLengthWeight = chainSettings.nniWeight = chainSettings.sprWeight =
        0.0;
    chainSettings.startInterchanges = 0;
  } else if (o.tree.empty()) {
    chainSettings.startInterchanges = std::max(1, sc.numberOfSeqs() - 3);
  }
  posteriorRunSettings runSettings;
  runSettings.chains = o.chains;
  const int cores = taskRunner::usableCores();
  runSettings.threads = o.threads > 0 ? o.threads : cores;  // the budget of the chains and their engines
  // "4 chains on 4 threads", and when the chains leave threads over, what
  // each chain's likelihood uses.
  const std::string threadText =
      std::to_string(runSettings.chainThreads()) + " threads" +
      (runSettings.engineThreads() > 1 ? ", the likelihood of each on " + std::to_string(runSettings.engineThreads())
                                       : std::string());
  runSettings.seed = o.seed;
  runSettings.burnin = o.burnin;
  runSettings.thin = o.thin;
  runSettings.maxSteps = o.maxSteps;
  runSettings.fixedSteps = o.steps;
  runSettings.blockSteps = std::max(o.thin, (1000 / o.thin) * o.thin);
  runSettings.watchTreeLength = !o.fixTree;

  std::cout << "vantrel-rates " << VANTREL_VERSION << ": " << o.alignment << ", " << sc.numberOfSeqs() << " sequences, "
            << sc.seqLen() << " columns, model " << model.name << "+G" << o.categories << ", " << o.chains
            << " chains on " << threadText << ", seed " << o.seed << '\n'
            << std::flush;
  requireStandardOutput("vantrel-rates");

  memoryFailure::setPhase("setting up the chains");
  posteriorRun chains(sc, *process, {startTree}, chainSettings, runSettings);
  const long totalSteps = o.steps >= 0 ? o.burnin + o.steps : std::max(o.maxSteps, o.burnin);
  progressDisplay progress(o.quiet, o.burnin, totalSteps, runSettings.essLimit, o.steps >= 0);
  ratesObserver observer(prefix, o.chains, progress);
  const clockType::time_point runStart = clockType::now();

  // P.log, complete under its temporary name, committed with the others.
  const auto writeLog = [&](const std::string& outcome) {
    auto log = std::make_unique<outputFile>(prefix + ".log");
    std::ostream& out = log->stream();
    const std::time_t now = std::time(nullptr);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&now));
    out << "vantrel-rates " << VANTREL_VERSION << ", " << stamp << '\n'
        << "command line: " << o.commandLine << '\n'
        << "seed: " << o.seed << " (chain i draws from stream i of it)\n"
        << "model: " << model.name << " with a discrete gamma of " << o.categories << " categories\n"
        << "alignment: " << o.alignment << " (" << formatName(input.format) << ", "
        << (data == modelAlphabet::nucleotides ? (input.rna ? "RNA" : "DNA") : "protein") << ")\n"
        << "taxa: " << sc.numberOfSeqs() << "\ncolumns: " << sc.seqLen() << "\npatterns: " << memory.patterns
        << "\ngap columns: " << input.allGapColumns.size() << '\n';
    if (!input.allGapColumns.empty())
      out << "note: columns of gaps only are kept; they hold no data, so their rate posterior is the prior "
             "(flag all-gap in the rates table)\n";
    if (!input.noDataColumns.empty())
      out << "columns without data: " << input.noDataColumns.size()
          << " (only gaps, missing data, X" << (data == modelAlphabet::nucleotides ? " and N" : "")
          << "; flag no-data in the rates table)\n";
    writeReadingLines(out, input);
    out << "starting tree: " << startText << '\n'
        << "chains: " << o.chains << " on " << threadText << '\n'
        << "burn-in: " << o.burnin << " steps per chain, with step-size tuning"
        << (screened ? ", on the screen's likelihood alone" : "")
        << "; its states are left out of the chain logs and trees\n"
        << "thinning: a sample every " << o.thin << " steps\n"
        << "priors: branch lengths exponential with mean " << o.branchPriorMean << ", alpha exponential with mean "
        << o.alphaPriorMean << ", topologies uniform\n"
        << "move weights: one-branch " << chainSettings.branchWeight << ", tree length "
        << chainSettings.treeLengthWeight << ", NNI " << chainSettings.nniWeight << ", alpha "
        << chainSettings.alphaWeight << ", SPR " << chainSettings.sprWeight << '\n';
    if (screened)
      out << "screen: the same model with a gamma of " << o.screenCategories
          << " categories; after the burn-in each proposal of a one-branch, NNI or SPR move passes it before the "
             "likelihood of "
          << o.categories << " categories decides (two-stage acceptance, the posterior sampled unchanged)\n";
    else
      out << "screen: none\n";
    for (int i = 0; i < chains.chains(); ++i) {
      if (screened)
        out << "chain " << i + 1 << " screen: " << chains.chain(i).screenPassed() << " of "
            << chains.chain(i).screened() << " proposals passed it\n";
      out << "chain " << i + 1 << " acceptance:";
      for (const posteriorChain::moveReport& m : chains.chain(i).moves()) {
        if (m.proposed > 0)
          out << ' ' << m.name << ' ' << m.accepted << '/' << m.proposed;
      }
      out << '\n';
    }
    if (o.steps >= 0)
      out << "steps: exactly " << o.steps << " after the burn-in (no stopping rule)\n";
    else
      out << "stopping rule: PSRF <= " << runSettings.psrfLimit << " and ESS >= " << runSettings.essLimit
          << " for lnL, alpha" << (o.fixTree ? "" : " and TL") << ", or " << o.maxSteps << " steps\n";
    for (const std::string& note : notes) out << "note: " << note << '\n';
    const posteriorRunStatus& status = chains.status();
    out << "steps made: " << status.steps << " per chain\nsamples: " << status.samples << " per chain\n"
        << "outcome: " << outcome << '\n'
        << "time reading and starting trees: " << seconds(startSeconds) << " s\n"
        << "time of the burn-in: " << seconds(observer.burninSeconds()) << " s\n"
        << "time in all: " << seconds(secondsSince(start)) << " s\n"
        << memory.text() << '\n'
        << "memory peak: " << memoryText(peakResidentBytes()) << " resident\n";
    return log;
  };

  memoryFailure::setPhase("running the chains");
  try {
    chains.run(observer, &interruption::flag());
  } catch (const fatalError& stop) {
    progress.finish();
    // Nothing of a failed run is written: the chains' temporary files go
    // with the observer, and earlier files of the prefix stay as they were.
    withNothingWritten(stop);
  }
  progress.finish();
  if (interruption::requested()) {
    // Nothing is finished half-way: the temporary files of the chains go
    // with the observer, and earlier files of the prefix stay as they were.
    std::ostringstream line;
    line << "vantrel-rates: stopped by " << interruption::signalName() << " after " << chains.status().steps
         << " steps per chain; complete: nothing; not written: " << prefix << ".rates.tsv, .diagnostics.tsv, .chain1.."
         << o.chains << ".log, .trees and .log (earlier files of these names are left as they were)";
    interruption::stop(line.str());
  }
  const double runSeconds = secondsSince(runStart);
  const posteriorRunStatus& status = chains.status();
  memoryFailure::setPhase("writing the results");
  std::unique_ptr<outputFile> trees;
  try {
    trees = observer.joinTrees(prefix + ".trees");
  } catch (const fatalError& stop) {
    withNothingWritten(stop);
  }

  // P.rates.tsv
  const std::vector<std::string> patternColumns = patternStatistics(chains.mergedPatternPosteriors());
  const Vdouble mapRates = chains.mostProbableCategoryRates();
  const auto rates = std::make_unique<outputFile>(prefix + ".rates.tsv");
  {
    std::ostream& out = rates->stream();
    out << "site\tresidue\tmean\tsd\tmedian\tlower95\tupper95\tmap\tflag\n";
    const std::set<int> gapColumns(input.allGapColumns.begin(), input.allGapColumns.end());
    const std::set<int> noDataColumns(input.noDataColumns.begin(), input.noDataColumns.end());
    const std::string& referenceText = input.residues[static_cast<std::size_t>(referenceId)];
    for (int pos = 0; pos < sc.seqLen(); ++pos) {
      // The reference's character as read (a gap "-" whether written - or _).
      const char read = referenceText[static_cast<std::size_t>(pos)];
      const std::string residue(1, read == '_' ? '-' : read);
      out << pos + 1 << '\t' << residue << '\t'
          << patternColumns[static_cast<std::size_t>(chains.patternOfPosition(pos))] << '\t'
          << number(mapRates[static_cast<std::size_t>(pos)])
          << '\t' << columnFlag(gapColumns, noDataColumns, pos) << '\n';
    }
  }

  // P.diagnostics.tsv and the summary.
  int site = -1;
  const double difference = chains.largestChainDifference(&site);
  const std::vector<quantityDiagnostics> quantities = chains.diagnostics();
  const auto diagnostics = std::make_unique<outputFile>(prefix + ".diagnostics.tsv");
  {
    std::ostream& out = diagnostics->stream();
    out << "quantity\tess\tpsrf\tverdict\n";
    for (const auto& q : quantities)
      out << q.name << '\t' << number(q.ess, 5) << '\t' << number(q.psrf, 5) << '\t' << passText(q) << '\n';
    out << "site_mean_rate\tNA\tNA\tlargest difference between chains " << number(difference)
        << (site >= 0 ? " at site " + std::to_string(site + 1) : std::string()) << '\n';
  }
  std::string outcome;
  if (o.steps >= 0)
    outcome = "ran the " + std::to_string(o.steps) + " steps asked for after the burn-in";
  else if (status.converged)
    outcome = "converged after " + std::to_string(status.steps) + " steps per chain";
  else
    outcome = "DID NOT CONVERGE within " + std::to_string(std::max(o.maxSteps, o.burnin)) +
              " steps per chain (--max-steps): the rates are written but the chains had not agreed";
  std::ostringstream summary;
  summary << "\n"
          << status.samples << " samples per chain after " << status.steps << " steps; " << outcome << "\n\n"
          << "quantity   ESS (summed)   PSRF     verdict\n";
  for (const auto& q : quantities)
    summary << std::left << std::setw(11) << q.name << std::setw(15) << number(q.ess, 5) << std::setw(9)
            << number(q.psrf, 5) << passText(q) << '\n';
  summary << "limits: PSRF <= " << runSettings.psrfLimit << ", ESS >= " << runSettings.essLimit << '\n'
          << "largest difference between chains in a site's mean rate: " << number(difference)
          << (site >= 0 ? " (site " + std::to_string(site + 1) + ")" : std::string()) << '\n'
          << "sampling took " << seconds(runSeconds) << " s\n"
          << "written: " << prefix << ".rates.tsv, .diagnostics.tsv, .chain1.." << o.chains << ".log, .trees, .log\n";
  // The files of the run replace the earlier ones together, or none does.
  const std::unique_ptr<outputFile> log = writeLog(outcome);
  std::vector<outputFile*> set = observer.logs();
  for (outputFile* file : {trees.get(), rates.get(), diagnostics.get(), log.get()}) set.push_back(file);
  outputSet::commitTogether(set, outputSet::nothingWritten());
  std::cout << summary.str() << std::flush;
  requireStandardOutput("vantrel-rates");

  if (o.plot) {
    const std::string plot = findPlotProgram();
    if (plot.empty()) {
      std::cerr << "vantrel-plot was not found beside vantrel-rates or on PATH: it is installed with vantrel "
                   "(cmake --install), and needs python3 with matplotlib (Debian: apt-get install "
                   "python3-matplotlib)\n";
    } else {
      std::cout << std::flush;
      // "--": a prefix that begins with "-" is the prefix, not an option.
      const int rc = std::system((shellQuoted(plot) + " -- " + shellQuoted(prefix)).c_str());
      if (rc == -1) {
        std::cerr << "vantrel-plot could not be started (" << std::strerror(errno) << ")\n";
      } else if (WIFSIGNALED(rc)) {
        std::cerr << "vantrel-plot was ended by signal " << WTERMSIG(rc) << " (" << strsignal(WTERMSIG(rc)) << ")\n";
      } else if (WEXITSTATUS(rc) != 0) {
        std::cerr << "vantrel-plot ended with an error (status " << WEXITSTATUS(rc) << ")\n";
      }
    }
  }
  return 0;
}
