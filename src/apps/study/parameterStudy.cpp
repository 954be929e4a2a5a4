#include "apps/study/parameterStudy.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/comparisonMeasures.h"
#include "analysis/siteRatePosterior.h"
#include "apps/study/modelTree.h"
#include "apps/study/simulationChoices.h"
#include "apps/study/studyModels.h"
#include "apps/study/studyFile.h"
#include "common/errorMsg.h"
#include "common/interruption.h"
#include "common/runLock.h"
#include "common/taskRunner.h"
#include "common/zorRandom.h"
#include "estimators/PosteriorKorlin.h"
#include "estimators/distanceTable.h"
#include "estimators/likeDist.h"
#include "mcmc/Chain.h"
#include "mcmc/DrateDiscrete.h"
#include "models/gammaDistribution.h"
#include "models/modelTable.h"
#include "sampler/posteriorRun.h"
#include "sampler/posteriorPrior.h"
#include "sampler/posteriorSettings.h"
#include "sequences/phylipFormat.h"
#include "simulation/gammaRates.h"
#include "simulation/simulateTree.h"
#include "trees/nj.h"
#include "trees/treeUtil.h"

using dendrix_v1_0_0::tree;

namespace {

using clock_type = std::chrono::steady_clock;

double secondsSince(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

// A value of a table: NA when undefined, otherwise 10 significant digits.
std::string value(double x) {
  if (!std::isfinite(x)) return "NA";
  std::ostringstream text;
  text << std::setprecision(10) << x;
  return text.str();
}

// Ends the study after a SIGINT or SIGTERM: nothing of it has been written.
void stopIfInterrupted(const studyOptions& options, const std::string& stage) {
  if (!interruption::requested()) return;
  interruption::stop("vantrel-study: stopped by " + interruption::signalName() + " " + stage +
                     "; complete: nothing; not written: every file of the study in " + options.outDir +
                     " (earlier files there are left as they were, but for the done marker)");
}

std::string phylipText(const sequenceContainer1G& alignment) {
  std::size_t width = 10;
  for (const sequence& s : alignment) width = std::max(width, s.name().size() + 1);
  std::ostringstream text;
  text << alignment.numberOfSeqs() << ' ' << alignment.seqLen() << '\n';
  for (const sequence& s : alignment)
    text << std::left << std::setw(static_cast<int>(width)) << s.name() << s.toString() << '\n';
  return text.str();
}

tree njTreeOf(const sequenceContainer1G& alignment, const stochasticProcess& process, int alphabetSize,
              int threads) {
  const likeDist distanceMethod(alphabetSize, process, 0.01, 2.0);
  VVdouble table;
  std::vector<std::string> names;
  sequenceContainer1G copy = alignment;
  giveDistanceTable(&distanceMethod, copy, table, names, nullptr, threads);
  return NJalg::computeNJtree(table, names);
}

// What one chain leaves: its site posteriors, its mean alpha, its steps.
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
  chain.makeBurnInSteps(options.burnin, settings.calibrationCycle);
  chain.resetCounters();
  result.sites.assign(static_cast<std::size_t>(alignment.seqLen()), siteRatePosterior());
  const int inference = std::min(options.steps, options.maxSteps);
  int done = 0;
  Vdouble rates;
  Vdouble probabilities;
  while (done < inference && !stop.load()) {
    const int block = std::min(options.thin, inference - done);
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
  result.steps = static_cast<long>(options.burnin) + done;
}

// What the MCMC leaves: the site posteriors merged over the chains, the
// mean alpha of the samples (NaN without samples) and every step made.
struct mcmcResult {
  std::vector<siteRatePosterior> sites;
  double alpha = std::nan("");
  long steps = 0;
};

// --mcmc specified: the chains of vantrel on taskRunner, chain c drawing from
// the stream zorRandom::streamSeed(replicateSeed, c).
mcmcResult runSpecifiedChains(const tree& startTree, const sequenceContainer1G& alignment,
                              const stochasticProcess& process, const studyOptions& options,
                              std::int64_t replicateSeed) {
  samplerSettings settings;
  settings.numberOfChains = options.chains;
  settings.numberOfCategories = options.categories;
  settings.thinning = options.thin;
  settings.burnInSteps = options.burnin;
  settings.inferenceSteps = std::min(options.steps, options.maxSteps);
  std::vector<chainResult> chains(static_cast<std::size_t>(options.chains));
  taskRunner::run(options.chains, options.threads, [&](int index, const std::atomic<bool>& stop) {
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

// --mcmc sound: the sampler with proper priors (posteriorChain) run by
// posteriorRun, chain c drawing from zorRandom::streamSeed(replicateSeed, c).
// With --steps given, every chain makes exactly that many steps after the
// burn-in; otherwise the chains run to the stopping rule or --max-steps.
mcmcResult runSoundSampler(const tree& startTree, const sequenceContainer1G& alignment, const studyModels& models,
                           const studyOptions& options, std::int64_t replicateSeed) {
  const std::unique_ptr<stochasticProcess> process =
      models.inferenceProcess(gammaDistribution(1.0, options.categories), alignment);
  // A branch of length 0 would stay 0 under multiplying moves.
  tree start = startTree;
  std::vector<tree::TreeNode*> nodes;
  start.getAllNodes(nodes, start.getRoot());
  for (tree::TreeNode* node : nodes)
    if (!node->isRoot() && node->dis2father() < 1e-6) node->setDisToFather(1e-6);
  posteriorSettings chainSettings;
  chainSettings.categories = options.categories;
  chainSettings.screenCategories = options.screenCategories;
  chainSettings.branchPrior = priorHolder(readPrior(options.branchPrior));
  chainSettings.alphaPrior = priorHolder(readPrior(options.alphaPrior));
  chainSettings.weights = options.weights;
  if (options.startTree == "nj") chainSettings.startInterchanges = std::max(1, alignment.numberOfSeqs() - 3);
  posteriorRunSettings runSettings;
  runSettings.chains = options.chains;
  runSettings.threads = options.threads;  // the budget of the chains and their engines
  runSettings.seed = replicateSeed;
  runSettings.burnin = options.burnin;
  runSettings.thin = options.thin;
  runSettings.maxSteps = options.maxSteps;
  runSettings.fixedSteps = options.stepsGiven ? options.steps : -1;
  runSettings.blockSteps = std::max(options.thin, (1000 / options.thin) * options.thin);
  posteriorRun run(alignment, *process, {start}, chainSettings, runSettings);
  posteriorRunObserver quiet;
  run.run(quiet, &interruption::flag());
  stopIfInterrupted(options, "during the chains");
  mcmcResult result;
  result.sites = run.mergedSitePosteriors();
  double alphaSum = 0.0;
  long samples = 0;
  for (int c = 0; c < run.chains(); ++c) {
    for (const double a : run.alphaTrace(c)) alphaSum += a;
    samples += static_cast<long>(run.alphaTrace(c).size());
  }
  if (samples > 0) result.alpha = alphaSum / static_cast<double>(samples);
  result.steps = run.status().steps * run.chains();
  if (options.stepsGiven) {
    std::cerr << "vantrel-study: the sound sampler ran the " << options.steps << " steps asked for after the burn-in ("
              << run.status().steps << " steps per chain)\n";
  } else {
    std::cerr << "vantrel-study: the sound sampler " << (run.status().converged ? "converged" : "did not converge")
              << " after " << run.status().steps << " steps per chain\n";
  }
  return result;
}

struct estimate {
  std::string name;
  Vdouble means;
  double alpha;
  double coverage;
  std::string steps;
  double seconds;
};

}  // namespace

int runParameterStudy(const studyOptions& options) {
  const studyModels models = chooseStudyModels(options);
  const modelEntry& entry = *models.inference.entry;
  const bool randomModelTree = options.randomTaxa > 0;
  tree modelTree = randomModelTree ? tree() : readModelTree(options.treeFile);

  std::error_code error;
  requireTreeNotAnOutput(options.outDir, options.treeFile);
  studyFolder outFolder(options.outDir);
  const runLock folderLock(runLock::folderLockPath(options.outDir), "the folder " + options.outDir);
  std::filesystem::remove(std::filesystem::path(options.outDir) / "done", error);
  if (error) errorMsg::reportError("Could not remove the old marker " + options.outDir + "/done", 1);

  const std::int64_t replicateSeed = zorRandom::streamSeed(options.seed, static_cast<std::uint64_t>(options.replicate));
  const std::unique_ptr<alphabet> alph = modelTable::makeAlphabet(entry);

  std::cerr << "vantrel-study: simulating " << options.positions << " positions along "
            << (randomModelTree ? "the random tree " + randomTreeName(options) : options.treeFile) << '\n';
  zorRandom::r = replicateSeed;
  const Vdouble trueRates = gammaRates::draw(options.positions, options.alpha, options.simCategories);
  // A random tree comes after the rates, so that a replicate's rates are the
  // same whatever its tree.
  if (randomModelTree) modelTree = drawRandomTree(options);
  const std::unique_ptr<stochasticProcess> simProcess = models.simulationProcess(gammaDistribution(1.0, 4));
  simulateTree simulator(modelTree, *simProcess, alph.get(), models.rootDraw());
  simulator.generate_seqWithRateVector(trueRates, options.positions);
  // The estimators read the alignment as written (sequences numbered from 0
  // in file order), as they would read it from alignment.phy.
  const std::string alignmentText = phylipText(simulator.toSeqDataWithoutInternalNodes());
  std::istringstream alignmentIn(alignmentText);
  const sequenceContainer1G alignment = phylipFormat::read(alignmentIn, alph.get());
  // The estimators' model (+F: the frequencies of this alignment).
  const std::unique_ptr<stochasticProcess> process = models.inferenceProcess(gammaDistribution(1.0, 4), alignment);
  // Every file of the study is written at its end, when all is complete.
  std::ostringstream trueRatesText;
  trueRatesText << "site\ttrue_rate\n";
  for (std::size_t i = 0; i < trueRates.size(); ++i) trueRatesText << i + 1 << '\t' << value(trueRates[i]) << '\n';
  stopIfInterrupted(options, "after the simulation");

  std::vector<estimate> estimates;

  // Empirical Bayes on the neighbour-joining tree, alpha estimated.
  std::cerr << "vantrel-study: empirical Bayes on the neighbour-joining tree\n";
  clock_type::time_point start = clock_type::now();
  const tree njTree = njTreeOf(alignment, *process, entry.alphabetSize(), options.threads);
  PosteriorKorlin njEstimator(njTree, alph.get(), alignment, process.get());
  const Vdouble njRates = njEstimator.findRates(true, options.categories, true);
  estimates.push_back({"nj", njRates, njEstimator.getAlpha(), std::nan(""), "NA", secondsSince(start)});
  stopIfInterrupted(options, "during the estimate on the neighbour-joining tree");

  // Empirical Bayes on the model tree with the true alpha.
  std::cerr << "vantrel-study: empirical Bayes on the model tree\n";
  start = clock_type::now();
  PosteriorKorlin modelEstimator(modelTree, alph.get(), alignment, process.get());
  const Vdouble modelRates = modelEstimator.findRates(true, options.alpha, options.categories, true);
  estimates.push_back({"model", modelRates, options.alpha, std::nan(""), "NA", secondsSince(start)});
  stopIfInterrupted(options, "during the estimate on the model tree");

  // The chains.
  std::cerr << "vantrel-study: " << options.chains << " chain(s), --mcmc " << options.mcmc << '\n';
  start = clock_type::now();
  tree startTree = options.startTree == "model" ? modelTree : njTree;
  dendrix_v1_0_0::rootToUnrootedTree(startTree);
  const mcmcResult mcmc = options.mcmc == "sound"
                              ? runSoundSampler(startTree, alignment, models, options, replicateSeed)
                              : runSpecifiedChains(startTree, alignment, *process, options, replicateSeed);
  Vdouble mcmcMeans, lower, upper;
  bool intervalsDefined = true;
  for (const siteRatePosterior& site : mcmc.sites) {
    mcmcMeans.push_back(site.mean());
    const siteRatePosterior::interval hdi = site.highestDensityInterval(0.95);
    lower.push_back(hdi.lower);
    upper.push_back(hdi.upper);
    intervalsDefined = intervalsDefined && std::isfinite(hdi.lower) && std::isfinite(hdi.upper);
  }
  const double coverage = intervalsDefined ? comparisonMeasures::coverage(lower, upper, trueRates) : std::nan("");
  estimates.insert(estimates.begin(),
                   {"mcmc", mcmcMeans, mcmc.alpha, coverage, std::to_string(mcmc.steps), secondsSince(start)});

  studyFileSet results(options.outDir);
  if (randomModelTree) results.add("model-tree.nwk", newickText(modelTree));
  results.add("alignment.phy", alignmentText);
  results.add("true-rates.tsv", trueRatesText.str());
  {
    std::ostringstream text;
    text << "site\ttrue_rate\tmcmc_mean\tmcmc_lower\tmcmc_upper\tnj_mean\tmodel_mean\n";
    for (std::size_t i = 0; i < trueRates.size(); ++i)
      text << i + 1 << '\t' << value(trueRates[i]) << '\t' << value(mcmcMeans[i]) << '\t' << value(lower[i]) << '\t'
           << value(upper[i]) << '\t' << value(njRates[i]) << '\t' << value(modelRates[i]) << '\n';
    results.add("sites.tsv", text.str());
  }
  {
    const std::string treeName = randomModelTree ? randomTreeName(options)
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
      std::ostringstream seconds;
      seconds << std::fixed << std::setprecision(3) << e.seconds;
      text << treeName << '\t' << value(options.alpha) << '\t' << options.positions << '\t' << models.inference.name() << '\t'
           << simValue << options.simCategories << '\t' << options.replicate << '\t' << options.seed << '\t' << e.name << '\t'
           << value(comparisonMeasures::pearson(e.means, trueRates)) << '\t'
           << value(comparisonMeasures::spearman(e.means, trueRates)) << '\t'
           << value(comparisonMeasures::rootMeanSquareError(e.means, trueRates)) << '\t' << value(e.alpha) << '\t'
           << value(e.coverage) << '\t' << e.steps << '\t' << seconds.str() << '\n';
    }
    results.add("summary.tsv", text.str());
  }
  results.add("done", "done\n");
  results.commit();
  outFolder.keep();
  std::cerr << "vantrel-study: the study is complete in " << options.outDir << '\n';
  return 0;
}
