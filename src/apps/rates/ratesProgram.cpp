#include "apps/rates/ratesProgram.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "apps/common/matrixChoice.h"
#include "apps/common/branchFloor.h"
#include "apps/common/likelihoodStart.h"
#include "apps/common/neighbourJoiningStart.h"
#include "apps/rates/ratesCheckpoint.h"
#include "apps/common/runChoices.h"
#include "apps/rates/ratesLog.h"
#include "apps/rates/ratesMemory.h"
#include "apps/rates/ratesMonitors.h"
#include "apps/rates/ratesOptions.h"
#include "apps/rates/ratesOutputs.h"
#include "apps/rates/ratesPlot.h"
#include "apps/rates/ratesProgress.h"
#include "apps/rates/ratesRun.h"
#include "apps/rates/ratesTables.h"
#include "apps/rates/userStartTree.h"
#include "common/errorMsg.h"
#include "common/interruption.h"
#include "common/memoryFailure.h"
#include "common/outputFile.h"
#include "common/outputSet.h"
#include "common/runLock.h"
#include "common/standardOutput.h"
#include "models/gammaDistribution.h"
#include "sampler/posteriorMonitor.h"
#include "sampler/posteriorPrior.h"
#include "common/memoryBudget.h"
#include "sampler/posteriorRun.h"
#include "sampler/runPlan.h"
#include "trees/newickText.h"

#ifndef VANTREL_VERSION
// Needed here as well as in the options' source, since each source file is compiled by itself.
#define VANTREL_VERSION "unknown"
#endif

namespace {

// A directory given as a file is refused here: the readers would meet it
// as a read error in the middle of the stream.
void requireFile(const std::string& path) {
  // With an error code the test does not throw: a path that does not exist counts as no folder and
  // is left for the reader to meet.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) errorMsg::reportError(path + ": is a folder, not a file");
}

// The alignment, its model and the reference sequence.
ratesInput readRatesInput(const ratesOptions& o) {
  memoryFailure::setPhase("reading the alignment");
  ratesInput in;
  in.read = alignmentInput::read(o.alignment, o.format.empty() ? alignmentFormat::automatic : formatFromName(o.format),
                                 o.type.empty() ? residueType::automatic : residueTypeFromName(o.type));
  for (const std::string& warning : in.read.warnings) std::cerr << "vantrel-rates: warning: " << warning << '\n';
  in.nucleotides = in.read.type == residueType::nucleotide;
  const modelAlphabet data = in.nucleotides ? modelAlphabet::nucleotides : modelAlphabet::aminoAcids;
  const std::string modelName = !o.model.empty() ? o.model : in.nucleotides ? "GTR" : "LG";
  in.defaultModel = o.model.empty();
  if (matrixChoice::isMixed(modelName)) {
    in.matrices = matrixChoice::matrices(modelName, data);
    in.model = in.matrices.front();
    in.modelText = matrixChoice::text(in.matrices);
  } else {
    in.spec = modelSpecs::parse(modelName, data);
    if (in.spec.gammaCategories != 0 && in.spec.gammaCategories != o.categories)
      errorMsg::reportError("-m " + modelName + ": the gamma categories are those of --categories (" +
                            std::to_string(o.categories) + "); give +G" + std::to_string(o.categories) +
                            " or --categories " + std::to_string(in.spec.gammaCategories));
    in.spec.gammaCategories = 0;
    in.model = in.spec.entry;
    in.modelText = in.spec.name();
  }
  const sequenceContainer1G& original = in.read.container;
  in.referenceId = original.begin()->id();
  if (!o.reference.empty()) {
    in.referenceId = original.getId(o.reference, false);
    if (in.referenceId < 0)
      errorMsg::reportError(o.alignment + ": no sequence is named " + o.reference + " (--reference)");
  }
  in.sc = original;
  in.sc.changeGapsToMissingData();
  if (in.spec.empiricalFrequencies) in.frequencies = modelSpecs::empiricalFrequencies(in.sc, in.model->alphabetSize());
  return in;
}

// The user's tree (-t), or neighbour joining of the sequences.
ratesStartTree startTreeAsGiven(const ratesOptions& o, const ratesInput& in) {
  memoryFailure::setPhase("building the starting tree");
  ratesStartTree start;
  std::vector<std::string> names;
  for (const sequence& s : in.sc) names.push_back(s.name());
  if (!o.tree.empty()) {
    userStartTree user = readUserStartTree(o.tree, names, o.fixTree);
    start.et = std::move(user.et);
    start.text = "the tree of " + o.tree + (o.fixTree ? ", fixed (topology and branch lengths)" : "");
    for (const std::string& note : user.notes) std::cerr << "vantrel-rates: note: " << note << '\n';
    start.notes = std::move(user.notes);
    return start;
  }
  // The distances are the same on any number of threads; they may use all
  // the threads asked for, even beyond the number of chains.
  const int distanceThreads = o.usableThreads();
  std::optional<dendrix_v1_0_0::tree> joined =
      neighbourJoiningStart(*in.model, in.sc, distanceThreads, o.quiet, interruption::flag());
  if (!joined)
    interruption::stop("vantrel-rates: stopped by " + interruption::signalName() +
                       " while building the starting tree; complete: nothing; nothing written");
  start.et = std::move(*joined);
  floorBranchLengths(start.et);
  start.text = "neighbour joining of maximum-likelihood distances (" + std::string(in.model->name) + "+G4, alpha 1)";
  return start;
}

// The tree as given or joined, improved by maximum likelihood on the
// screen's categories (four without a screen) unless --start nj or a -t tree
// without --start ml, and each chain's perturbation of it, said for the log.
// The search's engine keeps the memory-saving mode of the chains
// (savingLevels), which the memory check counted for it too.
ratesStartTree makeStartTree(const ratesOptions& o, const ratesInput& in, int savingLevels) {
  ratesStartTree start = startTreeAsGiven(o, in);
  if (o.start == "ml" || (o.start.empty() && o.tree.empty())) {
    const long chainSteps = o.steps >= 0 ? o.burnin + o.steps : std::max(o.maxSteps, o.burnin);
    // The run's model with its frequencies (+F) and its parameters at their
    // starting values; without +I, whose proportion the chains sample.
    const gammaDistribution gamma(1.0, searchCategories(o.categories, o.screenCategories));
    modelSpec searchSpec = in.spec;
    searchSpec.invariableSites = false;
    searchSpec.gammaCategories = 0;
    const bool fixedMatrix = !in.matrices.empty() || searchSpec.entry == nullptr;
    const std::unique_ptr<stochasticProcess> process =
        fixedMatrix ? modelTable::makeProcess(*in.model, gamma)
                    : modelSpecs::makeProcess(searchSpec, gamma, in.frequencies);
    std::optional<likelihoodStart> found =
        maximumLikelihoodStart(*process, fixedMatrix ? std::string(in.model->name) : searchSpec.name(), in.sc,
                               start.et, chainSteps, o.usableThreads(), o.quiet, interruption::flag(), savingLevels);
    if (!found)
      interruption::stop("vantrel-rates: stopped by " + interruption::signalName() +
                         " while improving the starting tree; complete: nothing; nothing written");
    start.et = std::move(found->et);
    start.alpha = found->alpha;
    start.text = found->text + " from " + start.text;
  }
  if (o.tree.empty() && o.start == "nj") {
    start.text += ", each chain after its own random interchanges";
  } else if (o.tree.empty()) {
    const int interchanges = startInterchanges(in.sc.numberOfSeqs(), true);
    start.text += ", each chain after its own " + std::to_string(interchanges) + " random interchange" +
                  (interchanges == 1 ? "" : "s");
  }
  return start;
}

// The most P.trees should hold per chain for the run's longest length.
constexpr double treesFileBytes = 10e6;

// How often a tree is written: --tree-thin, or the fewest samples between
// trees that keep each chain's trees below treesFileBytes at the step limit,
// a tree taking about as many bytes as the starting tree's Newick text.
void chooseTreeThin(const ratesOptions& o, const ratesStartTree& start, ratesSettings& s) {
  if (o.noTrees) {
    s.run.treeThin = 0;
    s.treesText = "none (--no-trees)";
    return;
  }
  if (o.treeThin > 0) {
    s.run.treeThin = o.treeThin;
    s.treesText = "a tree every " + std::to_string(o.treeThin) + (o.treeThin == 1 ? " sample" : " samples") +
                  " (--tree-thin)";
    return;
  }
  const long samples = runPlan{o.burnin, o.thin, o.maxSteps, o.steps}.samples();
  const double bytes = static_cast<double>(dendrix_v1_0_0::newickText::of(start.et).size() + 1);
  const long thin = std::max(1L, static_cast<long>(std::ceil(static_cast<double>(samples) * bytes / treesFileBytes)));
  s.run.treeThin = thin;
  std::ostringstream text;
  text << "a tree every " << thin << (thin == 1 ? " sample" : " samples") << ", chosen so that each chain's trees, of "
       << static_cast<long>(bytes) << " bytes, stay below " << memoryText(static_cast<std::size_t>(treesFileBytes))
       << " for the " << samples << " samples of the step limit (--tree-thin to choose)";
  s.treesText = text.str();
}

// The chains' and the run's settings.
ratesSettings chooseSettings(const ratesOptions& o, const ratesInput& in, const ratesMemory& memory,
                             const ratesStartTree& start) {
  ratesSettings s;
  posteriorSettings& chain = s.chain;
  chain.categories = o.categories;
  chain.screenCategories = o.screenCategories;
  chain.savingLevels = memory.savingLevels;
  chain.singlePrecision = memory.singlePrecision;
  s.screened = o.screenCategories > 0 && o.screenCategories < o.categories;
  chain.branchPrior = priorHolder(readPrior(o.branchPrior, nullptr, true));
  chain.alphaPrior = priorHolder(readPrior(o.alphaPrior));
  for (const modelEntry* m : in.matrices) chain.matrices.emplace_back(m->name);
  chain.weights = o.weights;
  if (o.fixTree) {
    chain.weights.fix(moveParameter::topology);
    chain.weights.fix(moveParameter::branchLengths);
    chain.startInterchanges = 0;
  } else if (o.tree.empty()) {
    chain.startInterchanges = startInterchanges(in.sc.numberOfSeqs(), o.start != "nj");
  }
  s.run = runSettingsOf(o, o.steps);
  posteriorRunSettings& run = s.run;
  // "4 chains on 4 threads", and when the chains leave threads over, what
  // each chain's likelihood uses.
  s.threadText = std::to_string(run.chainThreads()) + " threads" +
                 (run.engineThreads() > 1 ? ", the likelihood of each on " + std::to_string(run.engineThreads())
                                          : std::string());
  run.watchTreeLength = !o.fixTree;
  run.heated = o.heated;
  run.heat = o.heat;
  run.burninFraction = o.burninFraction;
  chooseTreeThin(o, start, s);
  // a run that checkpoints stops at a block boundary, which it can save
  run.wholeBlocks = o.checkpointMinutes > 0.0;
  return s;
}

// Minutes as given: 5, 0.5.
std::string exactText(double x) {
  std::ostringstream out;
  out << x;
  return out.str();
}

// A stop of the run before its files are committed, said so.
[[noreturn]] void withNothingWritten(const fatalError& stop) {
  std::string text = stop.text();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  throw fatalError(text + "; " + outputSet::nothingWritten() + "\n", stop.exitCode(), stop.outputText());
}

// The first line of every chain log: the model's parameters after TL, the
// matrix last when the chains average over several.
std::string chainLogHeader(const posteriorRun& chains, const ratesSettings& settings) {
  std::string header = "state\tlnL\talpha\tTL";
  for (const std::string& label : chains.parameterLabels()) header += "\t" + label;
  return header + (settings.chain.matrices.empty() ? "" : "\tmodel") + "\n";
}

// The chains' streams: new ones, or for --resume those of the checkpoint,
// whose run is loaded into `chains`.
std::unique_ptr<chainStreams> startOrResume(const ratesOptions& o, const ratesOutputs& names,
                                            const ratesCheckpoint& checkpoint, posteriorRun& chains,
                                            const ratesSettings& settings) {
  if (!o.resume)
    return std::make_unique<chainStreams>(names, chainLogHeader(chains, settings));
  memoryFailure::setPhase("reading the checkpoint");
  checkpointReader in = checkpoint.openForResume();
  std::unique_ptr<chainStreams> streams;
  try {
    streams = std::make_unique<chainStreams>(names, in);
    chains.load(in);
    in.expectEnd();
  } catch (const fatalError& stop) {
    ratesCheckpoint::refuseResume(stop);
  }
  if (!o.quiet)
    std::cerr << "vantrel-rates: resumed from " << names.checkpoint() << " at step " << chains.status().steps
              << " per chain\n";
  return streams;
}

// Runs the chains to their end, the monitors hearing every block. A failure
// or an interruption leaves nothing finished half-way: the temporary files
// of the chains go with the observer, and earlier files of the prefix stay as they were. A run that
// writes checkpoints ends at a block boundary on a stop signal, writes its
// checkpoint there and keeps its streams, and says how to continue it.
void runChains(posteriorRun& chains, monitorSet& monitors, ratesObserver& observer, progressDisplay& progress,
               const ratesOutputs& names, ratesCheckpoint& checkpoint, const std::string& resume) {
  memoryFailure::setPhase("running the chains");
  try {
    chains.run(monitors, checkpoint.enabled() ? nullptr : &interruption::flag());
  } catch (const fatalError& stop) {
    progress.finish();
    withNothingWritten(stop);
  }
  progress.finish();
  if (!interruption::requested()) return;
  std::ostringstream line;
  line << "vantrel-rates: stopped by " << interruption::signalName() << " after " << chains.status().steps
       << " steps per chain; complete: ";
  if (checkpoint.enabled()) {
    memoryFailure::setPhase("writing the checkpoint");
    checkpoint.write(observer.streams(), chains);
    observer.streams().keep();
    line << "the checkpoint " << names.checkpoint() << "; not written: " << names.listed(" and .log")
         << " (earlier files of these names are left as they were); to continue: " << resume;
  } else {
    line << "nothing; not written: " << names.listed(" and .log")
         << " (earlier files of these names are left as they were)";
  }
  interruption::stop(line.str());
}

// The outcome of a run that its time limit ended.
std::string timeLimitOutcome(const ratesOptions& o, const posteriorRunStatus& status) {
  const long most = o.steps >= 0 ? o.burnin + o.steps : std::max(o.maxSteps, o.burnin);
  return "NOT CONVERGED: stopped at the time limit (--time-limit " + o.timeLimitText + ") after " +
         std::to_string(status.steps) + " of at most " + std::to_string(most) +
         " steps per chain; the rates are written but the run is not complete" +
         (o.checkpointMinutes > 0.0 ? " (continue it with --resume)" : "");
}

// The outputs of the run, one monitor each, in the order of their files:
// the chain logs and trees as the blocks come in (the observer), then at
// the end the consensus, the rates, the diagnostics and P.log.
struct ratesMonitors {
  monitorSet set;
  ratesObserver* observer = nullptr;
  diagnosticsMonitor* diagnostics = nullptr;
  runLogMonitor* log = nullptr;
};

void attachMonitors(ratesMonitors& monitors, std::unique_ptr<ratesObserver> observer, const ratesOutputs& names,
                    ratesRunRecord record, ratesClock::time_point start) {
  monitors.observer = &monitors.set.attach(std::move(observer));
  monitors.set.attach(std::make_unique<consensusMonitor>(names.consensus()));
  monitors.set.attach(std::make_unique<siteRatesMonitor>(names.rates(), record.input));
  monitors.diagnostics = &monitors.set.attach(std::make_unique<diagnosticsMonitor>(names.diagnostics()));
  monitors.log = &monitors.set.attach(std::make_unique<runLogMonitor>(names.log(), std::move(record),
                                                                      *monitors.observer, start));
}

// The files of the run, which replace the earlier ones together or not at
// all, then the summary on standard output.
void writeResults(ratesMonitors& monitors, const ratesOutputs& names, double runSeconds, bool timeLimit) {
  memoryFailure::setPhase("writing the results");
  ratesRunRecord& record = monitors.log->record();
  record.outcome = timeLimit ? timeLimitOutcome(record.options, record.chains.status())
                             : runOutcome(record.options, record.chains.status());
  if (timeLimit)
    monitors.diagnostics->stoppedEarly("not converged: stopped at the time limit after " +
                                       std::to_string(record.chains.status().steps) + " steps per chain");
  monitors.set.commit(record.chains, outputSet::nothingWritten());
  names.removeEarlierExtras();
  std::cout << summaryText(record.chains, monitors.diagnostics->agreement(), record.outcome, record.settings.run,
                           runSeconds, names)
            << std::flush;
  requireStandardOutput("vantrel-rates");
}

// What P.log says of the checkpoints: where and how often, and the step a
// resumed run went on from.
std::vector<std::string> checkpointLines(const ratesOptions& o, const ratesOutputs& names,
                                         const ratesCheckpoint& checkpoint, long resumedAt) {
  std::vector<std::string> lines;
  lines.push_back(checkpoint.enabled() ? names.checkpoint() + " every " + exactText(o.checkpointMinutes) +
                                             " minutes, and when stopped by a signal or the time limit"
                                       : std::string("none (--checkpoint-minutes 0)"));
  if (o.resume)
    lines.push_back("resumed from " + names.checkpoint() + " at step " + std::to_string(resumedAt) + " per chain");
  return lines;
}

// After the results: at the time limit the streams stay for --resume beside
// the checkpoint (when there is one), and standard error says how to go on;
// otherwise the checkpoint goes.
void afterResults(const ratesOptions& o, ratesCheckpoint& checkpoint, ratesObserver& observer,
                  const posteriorRun& chains, bool timeLimit, const std::string& resume) {
  if (!timeLimit) {
    checkpoint.remove();
    return;
  }
  if (checkpoint.enabled()) observer.streams().keep();
  std::cerr << "vantrel-rates: stopped at the time limit (--time-limit " << o.timeLimitText << ") after "
            << chains.status().steps << " steps per chain, not converged; the results so far are written"
            << (checkpoint.enabled() ? "; to continue: " + resume
                                     : std::string("; no checkpoint was written (--checkpoint-minutes 0)"))
            << '\n';
}

}  // namespace

int runRatesProgram(int argc, const char* const* argv) {
  const ratesClock::time_point start = ratesClock::now();
  const ratesOptions o = parseRatesOptions(argc, argv);
  requireFile(o.alignment);
  if (!o.tree.empty()) requireFile(o.tree);
  const ratesInput input = readRatesInput(o);
  // The run's memory, checked before anything heavy is made.
  const ratesMemory memory = ratesMemory::check(o, input.sc, input.model->alphabetSize());
  // A proportion of invariable sites starts at 0.1.
  const std::unique_ptr<stochasticProcess> process =
      input.matrices.empty()
          ? modelSpecs::makeProcess(input.spec, gammaDistribution(1.0, o.categories), input.frequencies, 0.1)
          : modelTable::makeProcess(*input.model, gammaDistribution(1.0, o.categories));
  const ratesStartTree startTree = makeStartTree(o, input, memory.savingLevels);
  const double startSeconds = secondsSince(start);

  // The outputs: none is an input; one run at a time writes the files of a
  // prefix (a second run stops at the lock); no earlier run is overwritten.
  const ratesOutputs names(outputPrefix(o.prefix, o.alignment), o.chains, !o.noTrees);
  names.refuseInputs(o);
  const runLock prefixLock(names.lock(), "the files " + names.prefix() + ".*");
  names.refuseEarlierRun(o.redo, o.resume);

  ratesSettings settings = chooseSettings(o, input, memory, startTree);
  settings.run.startAlpha = startTree.alpha;
  settings.chain.modelParameters = modelParametersOf(*process);
  std::cout << "vantrel-rates " << VANTREL_VERSION << ": " << o.alignment << ", " << input.sc.numberOfSeqs()
            << " sequences, " << input.sc.seqLen() << " columns, model " << input.modelText << "+G" << o.categories
            << (input.defaultModel && input.nucleotides ? " (the default for DNA)" : "") << ", " << o.chains << " chains" << (o.heated > 1 ? " of " + std::to_string(o.heated) + " heated each" : std::string()) << " on " << settings.threadText << ", seed " << o.seed << '\n'
            << std::flush;
  requireStandardOutput("vantrel-rates");

  memoryFailure::setPhase("setting up the chains");
  posteriorRun chains(input.sc, *process, {startTree.et}, settings.chain, settings.run);
  ratesCheckpoint checkpoint(o, names, runFingerprint(o, input, startTree, settings), start);
  std::unique_ptr<chainStreams> streams = startOrResume(o, names, checkpoint, chains, settings);
  const long resumedAt = chains.status().steps;
  const long totalSteps = o.steps >= 0 ? o.burnin + o.steps : std::max(o.maxSteps, o.burnin);
  progressDisplay progress(o.quiet, o.burnin, totalSteps, settings.run.essLimit, o.steps >= 0, settings.run.psrfLimit,
                           settings.run.siteAgreementLimit);
  progress.resumedAt(resumedAt);
  ratesMonitors monitors;
  attachMonitors(monitors,
                 std::make_unique<ratesObserver>(std::move(streams), progress,
                                                 names.treesFile() ? names.trees() : std::string(),
                                                 settings.chain.matrices),
                 names, {o, input, memory, startTree, settings, chains, "", startSeconds, 0.0, 0.0}, start);
  ratesObserver& observer = *monitors.observer;
  observer.watch(checkpoint, chains);
  const ratesClock::time_point runStart = ratesClock::now();
  const std::string resume = resumeCommand(argc, argv);
  runChains(chains, monitors.set, observer, progress, names, checkpoint, resume);

  const bool timeLimit = checkpoint.stoppedBy() == ratesCheckpoint::stopKind::timeLimit;
  if (timeLimit && checkpoint.enabled()) {
    memoryFailure::setPhase("writing the checkpoint");
    checkpoint.write(observer.streams(), chains);
  }
  monitors.log->record().checkpointLines = checkpointLines(o, names, checkpoint, resumedAt);
  writeResults(monitors, names, secondsSince(runStart), timeLimit);
  afterResults(o, checkpoint, observer, chains, timeLimit, resume);
  if (o.plot) runPlotProgram(names.prefix());
  return 0;
}
