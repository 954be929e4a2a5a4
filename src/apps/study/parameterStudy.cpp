#include "apps/study/parameterStudy.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/comparisonMeasures.h"
#include "analysis/siteRatePosterior.h"
#include "apps/common/branchFloor.h"
#include "apps/common/likelihoodStart.h"
#include "apps/common/neighbourJoiningStart.h"
#include "apps/common/numberText.h"
#include "apps/common/runChoices.h"
#include "apps/study/modelTree.h"
#include "apps/study/simulationChoices.h"
#include "apps/study/studyFile.h"
#include "apps/study/studyModels.h"
#include "apps/study/studyOutputs.h"
#include "common/errorMsg.h"
#include "common/interruption.h"
#include "common/runLock.h"
#include "common/taskRunner.h"
#include "common/zorRandom.h"
#include "estimators/PosteriorKorlin.h"
#include "mcmc/Chain.h"
#include "mcmc/DrateDiscrete.h"
#include "models/gammaDistribution.h"
#include "models/modelTable.h"
#include "sampler/posteriorPrior.h"
#include "sampler/posteriorRun.h"
#include "sampler/posteriorSettings.h"
#include "sequences/phylipFormat.h"
#include "simulation/gammaRates.h"
#include "simulation/simulateTree.h"
#include "trees/treeUtil.h"

using dendrix_v1_0_0::tree;

namespace {

using clock_type = std::chrono::steady_clock;

// The steady clock does not jump when the system time is changed, so the difference cannot turn
// negative.
double secondsSince(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

// A value of a table: NA when undefined, otherwise 10 significant digits.
std::string value(double x) { return tableNumber(x, 10); }

// A progress line on standard error, unless --quiet.
void say(const studyOptions& options, const std::string& line) {
  if (!options.quiet) std::cerr << "vantrel-study: " << line << '\n';
}

// Ends the study after a SIGINT or SIGTERM: nothing of it has been written.
void stopIfInterrupted(const studyOptions& options, const std::string& stage) {
  // Polled between stages, so in the ordinary case it costs one test and returns.
  if (!interruption::requested()) return;
  interruption::stop("vantrel-study: stopped by " + interruption::signalName() + " " + stage +
                     "; complete: nothing; not written: every file of the study in " + options.outDir +
                     " (earlier files there are left as they were, but for the done marker)");
}

// The name column is as wide as the longest name plus one, and at least 10, so a space always
// separates name and sequence. With a longest name of 12 characters the width is 13, and a name of
// 3 gets 10 spaces after it.
std::string phylipText(const sequenceContainer1G& alignment) {
  std::size_t width = 10;
  for (const sequence& s : alignment) width = std::max(width, s.name().size() + 1);
  std::ostringstream text;
  text << alignment.numberOfSeqs() << ' ' << alignment.seqLen() << '\n';
  for (const sequence& s : alignment)
    text << std::left << std::setw(static_cast<int>(width)) << s.name() << s.toString() << '\n';
  return text.str();
}

// The simulated truth and data.
struct simulatedData {
  Vdouble trueRates;
  std::string alignmentText;  // as alignment.phy holds it
  sequenceContainer1G alignment;
  // The estimators' model with a discrete gamma of shape 1 in 4 categories,
  // as vantrel's study (+F: the frequencies of this alignment).
  std::unique_ptr<stochasticProcess> process;
};

// The rates, then (with --random-tree) the model tree, then the alignment,
// all from the replicate's stream. The estimators read the alignment as
// written (sequences numbered from 0 in file order), as they would read it
// from alignment.phy.
simulatedData simulate(const studyOptions& options, const studyModels& models, const alphabet* alph,
                       tree& modelTree, std::int64_t replicateSeed) {
  say(options, "simulating " + std::to_string(options.positions) + " positions along " +
                   (options.randomTaxa > 0 ? "the random tree " + randomTreeName(options) : options.treeFile));
  simulatedData data;
  zorRandom::r = replicateSeed;
  data.trueRates = gammaRates::draw(options.positions, options.alpha, options.simCategories);
  // A random tree comes after the rates, so that a replicate's rates are the
  // same whatever its tree.
  if (options.randomTaxa > 0) modelTree = drawRandomTree(options);
  const std::unique_ptr<stochasticProcess> simProcess = models.simulationProcess(gammaDistribution(1.0, 4));
  simulateTree simulator(modelTree, *simProcess, alph, models.rootDraw());
  simulator.generate_seqWithRateVector(data.trueRates, options.positions);
  data.alignmentText = phylipText(simulator.toSeqDataWithoutInternalNodes());
  std::istringstream alignmentIn(data.alignmentText);
  data.alignment = phylipFormat::read(alignmentIn, alph);
  data.process = models.inferenceProcess(gammaDistribution(1.0, 4), data.alignment);
  return data;
}

// One estimator's site rates and what summary.tsv says of it.
struct estimate {
  std::string name;
  Vdouble means;
  double alpha;
  double coverage;
  std::string steps;
  double seconds;
};

// The neighbour-joining tree of maximum-likelihood distances, on the
// study's threads (the same on any number).
tree njTreeOf(const studyOptions& options, const studyModels& models, const simulatedData& data) {
  std::optional<tree> joined = neighbourJoiningStart(*data.process, models.inference.entry->alphabetSize(),
                                                     data.alignment, options.usableThreads(), options.quiet,
                                                     interruption::flag());
  stopIfInterrupted(options, "while building the neighbour-joining tree");
  if (!joined) errorMsg::reportError("vantrel-study: the neighbour-joining tree was not built", 1);
  return std::move(*joined);
}

// Empirical Bayes on the neighbour-joining tree (alpha estimated), which it
// builds into njTree, and on the model tree (the true alpha).
std::vector<estimate> empiricalBayes(const studyOptions& options, const studyModels& models, const alphabet* alph,
                                     const simulatedData& data, const tree& modelTree, tree& njTree) {
  std::vector<estimate> estimates;
  say(options, "empirical Bayes on the neighbour-joining tree");
  clock_type::time_point start = clock_type::now();
  njTree = njTreeOf(options, models, data);
  PosteriorKorlin njEstimator(njTree, alph, data.alignment, data.process.get());
  const Vdouble njRates = njEstimator.findRates(true, options.categories, true);
  estimates.push_back({"nj", njRates, njEstimator.getAlpha(), std::nan(""), "NA", secondsSince(start)});
  stopIfInterrupted(options, "during the estimate on the neighbour-joining tree");

  say(options, "empirical Bayes on the model tree");
  start = clock_type::now();
  PosteriorKorlin modelEstimator(modelTree, alph, data.alignment, data.process.get());
  const Vdouble modelRates = modelEstimator.findRates(true, options.alpha, options.categories, true);
  estimates.push_back({"model", modelRates, options.alpha, std::nan(""), "NA", secondsSince(start)});
  stopIfInterrupted(options, "during the estimate on the model tree");
  return estimates;
}

// What the MCMC leaves: the site posteriors merged over the chains, the
// mean alpha of the samples (NaN without samples) and every step made.
struct mcmcResult {
  std::vector<siteRatePosterior> sites;
  double alpha = std::nan("");
  long steps = 0;
  std::string trees;  // with --tree-thin: the sampled trees, chain 1's first, one Newick line each
};

// What one chain of the specified sampler leaves: its site posteriors, its
// mean alpha, its steps.
struct chainResult {
  std::vector<siteRatePosterior> sites;
  double averageAlpha = 0.0;
  long steps = 0;
};

void runChain(const tree& start, const sequenceContainer1G& alignment, const stochasticProcess& process,
              const samplerSettings& settings, const studyOptions& options, const std::atomic<bool>& stop,
              chainResult& result) {
  Chain chain(start, alignment, &process, settings);
  chain.watchStop(&stop);
  chain.makeBurnInSteps(static_cast<int>(options.burnin), settings.calibrationCycle);
  chain.resetCounters();
  result.sites.assign(static_cast<std::size_t>(alignment.seqLen()), siteRatePosterior());
  const int inference = static_cast<int>(std::min(options.steps, options.maxSteps));
  const int thin = static_cast<int>(options.thin);
  int done = 0;
  Vdouble rates;
  Vdouble probabilities;
  while (done < inference && !stop.load()) {
    const int block = std::min(thin, inference - done);
    const int before = chain.getSampleCount();
    chain.makeInferenceSteps(block, true, true);
    done += block;
    if (chain.getSampleCount() == before) continue;
    for (std::size_t p = 0; p < result.sites.size(); ++p) {
      const auto& sample = dynamic_cast<const DrateDiscrete&>(chain.getSamplePosterior(static_cast<int>(p)));
      rates.clear();
      probabilities.clear();
      for (const RateProb& entry : sample.getRateProbs()) {
        rates.push_back(entry.rate);
        probabilities.push_back(entry.prob);
      }
      result.sites[p].addSample(rates, probabilities);
    }
  }
  result.averageAlpha = chain.getAverageAlpha();
  result.steps = options.burnin + done;
}

// --mcmc specified: the chains of vantrel on taskRunner, chain c drawing from
// the stream zorRandom::streamSeed(replicateSeed, c).
mcmcResult runSpecifiedChains(const tree& startTree, const sequenceContainer1G& alignment,
                              const stochasticProcess& process, const studyOptions& options,
                              std::int64_t replicateSeed) {
  samplerSettings settings;
  settings.numberOfChains = options.chains;
  settings.numberOfCategories = options.categories;
  settings.thinning = static_cast<int>(options.thin);
  settings.burnInSteps = static_cast<int>(options.burnin);
  settings.inferenceSteps = static_cast<int>(std::min(options.steps, options.maxSteps));
  std::vector<chainResult> chains(static_cast<std::size_t>(options.chains));
  taskRunner::run(options.chains, options.usableThreads(), [&](int index, const std::atomic<bool>& stop) {
    zorRandom::r = zorRandom::streamSeed(replicateSeed, static_cast<std::uint64_t>(index));
    runChain(startTree, alignment, process, settings, options, stop, chains[static_cast<std::size_t>(index)]);
  });
  stopIfInterrupted(options, "during the chains");
  mcmcResult result;
  result.sites = chains.front().sites;
  double alphaSum = chains.front().averageAlpha;
  result.steps = chains.front().steps;
  for (std::size_t c = 1; c < chains.size(); ++c) {
    for (std::size_t p = 0; p < result.sites.size(); ++p) result.sites[p].merge(chains[c].sites[p]);
    alphaSum += chains[c].averageAlpha;
    result.steps += chains[c].steps;
  }
  if (!result.sites.empty() && result.sites.front().weight() > 0.0)
    result.alpha = alphaSum / static_cast<double>(chains.size());
  return result;
}

// The trees of the sound sampler's samples that carry one (every
// --tree-thin), kept per chain.
class treesKept : public posteriorRunObserver {
public:
  explicit treesKept(int chains) : _trees(static_cast<std::size_t>(chains)) {}
  void samples(int chain, const std::vector<posteriorSample>& taken) override {
    for (const posteriorSample& s : taken)
      if (!s.newick.empty()) _trees[static_cast<std::size_t>(chain)] += s.newick + '\n';
  }
  std::string joined() const {
    std::string all;
    for (const std::string& chain : _trees) all += chain;
    return all;
  }

private:
  std::vector<std::string> _trees;
};

// --start ml: the starting tree improved by maximum likelihood under the
// inference model with the search's categories (likelihoodStart), as
// vantrel-rates improves its own; alpha starts at the search's estimate.
tree improvedStart(const tree& start, const sequenceContainer1G& alignment, const studyModels& models,
                   const studyOptions& options, double& startAlpha) {
  const std::unique_ptr<stochasticProcess> process = models.inferenceProcess(
      gammaDistribution(1.0, searchCategories(options.categories, options.screenCategories)), alignment);
  const long chainSteps = options.stepsGiven ? options.burnin + options.steps : std::max(options.maxSteps, options.burnin);
  std::optional<likelihoodStart> found =
      maximumLikelihoodStart(*process, models.inference.name(), alignment, start, chainSteps, options.usableThreads(),
                             options.quiet, interruption::flag());
  stopIfInterrupted(options, "while improving the starting tree");
  if (!found) errorMsg::reportError("vantrel-study: the starting tree was not improved", 1);
  say(options, "starting tree: " + found->text);
  startAlpha = found->alpha;
  tree improved = std::move(found->et);
  floorBranchLengths(improved, shortestStartLength);
  return improved;
}

// --mcmc sound: the sampler with proper priors (posteriorChain) run by
// posteriorRun, chain c drawing from zorRandom::streamSeed(replicateSeed, c).
// With --steps given, every chain makes exactly that many steps after the
// burn-in; otherwise the chains run to the stopping rule or --max-steps.
mcmcResult runSoundSampler(const tree& startTree, const sequenceContainer1G& alignment, const studyModels& models,
                           const studyOptions& options, std::int64_t replicateSeed) {
  const std::unique_ptr<stochasticProcess> process =
      models.inferenceProcess(gammaDistribution(1.0, options.categories), alignment);
  tree start = startTree;
  floorBranchLengths(start, shortestStartLength);
  double startAlpha = 1.0;
  if (options.start == "ml") start = improvedStart(start, alignment, models, options, startAlpha);
  posteriorSettings chainSettings;
  chainSettings.categories = options.categories;
  chainSettings.screenCategories = options.screenCategories;
  chainSettings.branchPrior = priorHolder(readPrior(options.branchPrior, nullptr, true));
  chainSettings.alphaPrior = priorHolder(readPrior(options.alphaPrior));
  chainSettings.weights = options.weights;
  // From a tree improved by maximum likelihood the chains start a tenth as
  // many interchanges apart, as in vantrel-rates; from the model tree none.
  if (options.startTree == "nj")
    chainSettings.startInterchanges = startInterchanges(alignment.numberOfSeqs(), options.start == "ml");
  posteriorRunSettings runSettings = runSettingsOf(options, options.stepsGiven ? options.steps : -1);
  runSettings.seed = replicateSeed;
  runSettings.startAlpha = startAlpha;
  runSettings.burninFraction = options.burninFraction;
  runSettings.treeThin = options.treeThin;
  posteriorRun run(alignment, *process, {start}, chainSettings, runSettings);
  treesKept trees(run.chains());
  run.run(trees, &interruption::flag());
  stopIfInterrupted(options, "during the chains");
  mcmcResult result;
  result.sites = run.mergedSitePosteriors();
  double alphaSum = 0.0;
  long samples = 0;
  // the mean alpha of the samples kept, as the site posteriors are
  const std::size_t kept = static_cast<std::size_t>(run.retainedStart());
  for (int c = 0; c < run.chains(); ++c) {
    const Vdouble& alphas = run.alphaTrace(c);
    for (std::size_t i = std::min(kept, alphas.size()); i < alphas.size(); ++i) alphaSum += alphas[i];
    samples += static_cast<long>(alphas.size() - std::min(kept, alphas.size()));
  }
  result.trees = trees.joined();
  if (samples > 0) result.alpha = alphaSum / static_cast<double>(samples);
  result.steps = run.status().steps * run.chains();
  const std::string steps = std::to_string(run.status().steps);
  if (options.stepsGiven)
    say(options, "the sound sampler ran the " + std::to_string(options.steps) + " steps asked for after the burn-in (" +
                     steps + " steps per chain)");
  else
    say(options, std::string("the sound sampler ") + (run.status().converged ? "converged" : "did not converge") +
                     " after " + steps + " steps per chain");
  return result;
}

// The MCMC's estimate (its means, 95 % intervals and their coverage of the
// true rates), from the neighbour-joining or the model tree.
estimate mcmcEstimate(const studyOptions& options, const studyModels& models, const simulatedData& data,
                      const tree& njTree, const tree& modelTree, std::int64_t replicateSeed, Vdouble& lower,
                      Vdouble& upper, std::string& trees) {
  say(options, std::to_string(options.chains) + " chain(s), --mcmc " + options.mcmc);
  const clock_type::time_point start = clock_type::now();
  tree startTree = options.startTree == "model" ? modelTree : njTree;
  dendrix_v1_0_0::rootToUnrootedTree(startTree);
  const mcmcResult mcmc =
      options.mcmc == "sound"
          ? runSoundSampler(startTree, data.alignment, models, options, replicateSeed)
          : runSpecifiedChains(startTree, data.alignment, *data.process, options, replicateSeed);
  trees = mcmc.trees;
  Vdouble means;
  bool intervalsDefined = true;
  for (const siteRatePosterior& site : mcmc.sites) {
    means.push_back(site.mean());
    const siteRatePosterior::interval hdi = site.highestDensityInterval(0.95);
    lower.push_back(hdi.lower);
    upper.push_back(hdi.upper);
    intervalsDefined = intervalsDefined && std::isfinite(hdi.lower) && std::isfinite(hdi.upper);
  }
  const double coverage =
      intervalsDefined ? comparisonMeasures::coverage(lower, upper, data.trueRates) : std::nan("");
  return {"mcmc", means, mcmc.alpha, coverage, std::to_string(mcmc.steps), secondsSince(start)};
}

// sites.tsv: the truth and every estimator's means, the MCMC's intervals.
std::string sitesText(const simulatedData& data, const std::vector<estimate>& estimates, const Vdouble& lower,
                      const Vdouble& upper) {
  const estimate& mcmc = estimates[0];
  const estimate& nj = estimates[1];
  const estimate& model = estimates[2];
  std::ostringstream text;
  text << "site\ttrue_rate\tmcmc_mean\tmcmc_lower\tmcmc_upper\tnj_mean\tmodel_mean\n";
  for (std::size_t i = 0; i < data.trueRates.size(); ++i)
    text << i + 1 << '\t' << value(data.trueRates[i]) << '\t' << value(mcmc.means[i]) << '\t' << value(lower[i])
         << '\t' << value(upper[i]) << '\t' << value(nj.means[i]) << '\t' << value(model.means[i]) << '\n';
  return text.str();
}

// summary.tsv: one row per estimator.
std::string summaryText(const studyOptions& options, const studyModels& models, const simulatedData& data,
                        const std::vector<estimate>& estimates) {
  const std::string treeName = options.randomTaxa > 0 ? randomTreeName(options)
                                                      : std::filesystem::path(options.treeFile).filename().string();
  // sim_model only when the simulation's model is not the inference's;
  // the categories column holds the simulation's (--sim-categories).
  const std::string simName = models.simulationName();
  const bool sameModel = simName == models.inference.name();
  const std::string simColumn = sameModel ? "" : "sim_model\t";
  const std::string simValue = sameModel ? "" : simName + '\t';
  std::ostringstream text;
  text << "tree\talpha\tpositions\tmodel\t" << simColumn
       << "categories\treplicate\tseed\testimator\tpearson\tspearman\trmse\t"
          "alpha_estimate\tcoverage\tsteps\twall_seconds\n";
  for (const estimate& e : estimates) {
    text << treeName << '\t' << value(options.alpha) << '\t' << options.positions << '\t' << models.inference.name()
         << '\t' << simValue << options.simCategories << '\t' << options.replicate << '\t' << options.seed << '\t'
         << e.name << '\t' << value(comparisonMeasures::pearson(e.means, data.trueRates)) << '\t'
         << value(comparisonMeasures::spearman(e.means, data.trueRates)) << '\t'
         << value(comparisonMeasures::rootMeanSquareError(e.means, data.trueRates)) << '\t' << value(e.alpha)
         << '\t' << value(e.coverage) << '\t' << e.steps << '\t' << secondsText(e.seconds) << '\n';
  }
  return text.str();
}

// Every file of the study, written at its end when all is complete and
// replaced together.
void writeStudyFiles(const studyOptions& options, const studyModels& models, const tree& modelTree,
                     const simulatedData& data, const std::vector<estimate>& estimates, const Vdouble& lower,
                     const Vdouble& upper, const std::string& trees) {
  std::ostringstream trueRates;
  trueRates << "site\ttrue_rate\n";
  for (std::size_t i = 0; i < data.trueRates.size(); ++i) trueRates << i + 1 << '\t' << value(data.trueRates[i]) << '\n';
  studyFileSet results(options.outDir);
  if (options.randomTaxa > 0) results.add(studyOutputs::modelTree, newickText(modelTree));
  results.add(studyOutputs::alignment, data.alignmentText);
  results.add(studyOutputs::trueRates, trueRates.str());
  results.add(studyOutputs::sites, sitesText(data, estimates, lower, upper));
  results.add(studyOutputs::summary, summaryText(options, models, data, estimates));
  if (options.treeThin > 0) results.add(studyOutputs::trees, trees);
  results.add(studyOutputs::done, "done\n");
  results.commit();
}

}  // namespace

int runParameterStudy(const studyOptions& options) {
  const studyModels models = chooseStudyModels(options);
  const std::unique_ptr<alphabet> alph = modelTable::makeAlphabet(*models.inference.entry);
  tree modelTree = options.randomTaxa > 0 ? tree() : readModelTree(options.treeFile);

  requireTreeNotAnOutput(options.outDir, options.treeFile);
  studyFolder outFolder(options.outDir);
  const runLock folderLock(runLock::folderLockPath(options.outDir), "the folder " + options.outDir);
  std::error_code error;
  std::filesystem::remove(std::filesystem::path(options.outDir) / studyOutputs::done, error);
  if (error) errorMsg::reportError("Could not remove the old marker " + options.outDir + "/" + studyOutputs::done, 1);

  const std::int64_t replicateSeed = zorRandom::streamSeed(options.seed, static_cast<std::uint64_t>(options.replicate));
  const simulatedData data = simulate(options, models, alph.get(), modelTree, replicateSeed);
  stopIfInterrupted(options, "after the simulation");

  tree njTree;
  std::vector<estimate> estimates = empiricalBayes(options, models, alph.get(), data, modelTree, njTree);
  Vdouble lower, upper;
  std::string trees;
  estimates.insert(estimates.begin(),
                   mcmcEstimate(options, models, data, njTree, modelTree, replicateSeed, lower, upper, trees));

  writeStudyFiles(options, models, modelTree, data, estimates, lower, upper, trees);
  outFolder.keep();
  say(options, "the study is complete in " + options.outDir);
  return 0;
}
