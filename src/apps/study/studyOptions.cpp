#include "apps/study/studyOptions.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <iostream>
#include <sstream>

#include "apps/study/modelTree.h"
#include "common/errorMsg.h"
#include "sampler/posteriorPrior.h"
#include "sampler/runPlan.h"

#ifndef VANTREL_VERSION
#define VANTREL_VERSION "unknown"
#endif

namespace {

std::string number(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

void requirePrior(const std::string& text, const std::string& option, const std::string& what) {
  std::string why;
  if (!readPrior(text, &why)) errorMsg::reportError("The prior of " + what + " " + option + " " + why, 1);
}

void requireAtLeast(long long value, long long least, const std::string& option, const std::string& what) {
  if (value < least)
    errorMsg::reportError("The " + what + " " + option + " must be at least " + std::to_string(least) + ", but it is " +
                              std::to_string(value),
                          1);
}

// --random-tree TAXA with --tree-length and --death-rate, instead of --tree.
CLI::Option* addRandomTreeOptions(CLI::App& app, studyOptions& o, CLI::Option* treeFile) {
  CLI::Option* taxa = app.add_option("--random-tree", o.randomTaxa,
                                     "instead of --tree: a random birth-death tree of this many taxa (3 or more), "
                                     "drawn from the replicate's stream after the rates, written to model-tree.nwk");
  taxa->excludes(treeFile);
  app.add_option("--tree-length", o.treeLength, "of the random tree: the sum of its branch lengths (above 0)")
      ->needs(taxa)
      ->capture_default_str();
  app.add_option("--death-rate", o.deathRate,
                 "of the random tree: the death rate per unit birth rate, in [0, 1); 0 is a Yule tree")
      ->needs(taxa)
      ->capture_default_str();
  return taxa;
}

void checkTreeOptions(const studyOptions& o, bool treeGiven, bool randomGiven) {
  if (!treeGiven && !randomGiven)
    errorMsg::reportError("The model tree is missing: give --tree FILE or --random-tree TAXA\nRun with --help for more "
                          "information.",
                          1);
  if (treeGiven) return;
  requireAtLeast(o.randomTaxa, 3, "--random-tree", "number of taxa of the random tree");
  if (!(o.treeLength > 0.0 && o.treeLength <= longestModelBranch))
    errorMsg::reportError("The length of the random tree --tree-length must be above 0 and at most " +
                              number(longestModelBranch) + " (the longest branch a model tree may have), but it is " +
                              number(o.treeLength),
                          1);
  if (!(o.deathRate >= 0.0 && o.deathRate < 1.0))
    errorMsg::reportError("The death rate --death-rate must lie in [0, 1), but it is " + number(o.deathRate), 1);
}

// The sound sampler's steps: --steps within --max-steps when both are given,
// and a run that takes a sample (its limits are vantrel-rates').
void checkSoundSteps(const studyOptions& o, bool maxStepsGiven) {
  if (o.stepsGiven && maxStepsGiven && o.steps > o.maxSteps)
    errorMsg::reportError("--steps " + std::to_string(o.steps) + " is more than --max-steps " +
                              std::to_string(o.maxSteps) +
                              " (with --mcmc sound, --steps runs exactly that many steps after the burn-in): give one "
                              "of the two",
                          1);
  const std::string noSample = runPlan{o.burnin, o.thin, o.maxSteps, o.stepsGiven ? o.steps : -1}.noSampleReason();
  if (!noSample.empty()) errorMsg::reportError(noSample + "; the chains would take no sample", 1);
}

// --categories, or its old name --posterior-categories (not both): the
// likelihood's categories, of which the simulation's (--sim-categories) are
// apart. The old name stays accepted, with a note on standard error.
void checkCategoryOptions(const studyOptions& o, bool categoriesGiven, bool oldNameGiven) {
  if (categoriesGiven && oldNameGiven)
    errorMsg::reportError("--posterior-categories is the old name of --categories: give only --categories", 1);
  if (oldNameGiven)
    std::cerr << "vantrel-study: --posterior-categories is the old name of --categories, which it sets\n";
  if (o.categories < 2)
    errorMsg::reportError("The number of gamma categories of the likelihood " +
                              std::string(oldNameGiven ? "--posterior-categories" : "--categories") +
                              " must be at least 2, but it is " + std::to_string(o.categories) +
                              " (the simulated rates' categories are --sim-categories)",
                          1);
}

}  // namespace

studyOptions studyOptions::parse(int argc, char** argv) {
  studyOptions o;
  CLI::App app{
      "vantrel-study: one simulation study of site-rate estimation. It simulates an alignment along a "
      "model tree, estimates every site's rate by MCMC and by empirical Bayes (on the neighbour-joining "
      "tree with alpha estimated, and on the model tree with the true alpha), and writes the comparison "
      "with the true rates in the output folder.",
      "vantrel-study"};
  app.set_version_flag("--version", std::string("vantrel-study ") + VANTREL_VERSION);
  CLI::Option* treeFile = app.add_option(
      "--tree", o.treeFile, "the model tree (Newick or NEXUS; at least 3 leaves, a length from 0 to 1000 on every branch)");
  CLI::Option* randomTree = addRandomTreeOptions(app, o, treeFile);
  app.add_option("--alpha", o.alpha, "gamma shape of the simulated rates (0.01 to 300)")->capture_default_str();
  app.add_option("--positions", o.positions, "alignment length (1 or more)")->capture_default_str();
  app.add_option("--model", o.model,
                 "substitution model: a name of the model table, +F for the frequencies of the simulated "
                 "alignment; the parameters the estimators do not estimate (kappa, frequencies, exchangeabilities) "
                 "are the simulation's")
      ->capture_default_str();
  app.add_option("--sim-model", o.simModel,
                 "the model of the simulation, when it is not --model (which the estimators then assume): a model "
                 "of the same characters");
  CLI::Option* simKappa =
      app.add_option("--sim-kappa", o.simKappa, "the simulation's transition/transversion rate ratio (K80, HKY)")
          ->capture_default_str();
  app.add_option("--sim-freqs", o.simFreqs,
                 "the simulation's frequencies, comma-separated, summing to 1 (F81, HKY, GTR: A,C,G,T; an amino-acid "
                 "model: 20 values in the order ARNDCQEGHILKMFPSTWYV); default: equal for DNA, the matrix's own "
                 "for proteins");
  app.add_option("--sim-rates", o.simRates,
                 "GTR's six exchangeabilities of the simulation, comma-separated, A<->C,A<->G,A<->T,C<->G,C<->T,G<->T "
                 "(any scale); default: all equal");
  app.add_option("--sim-categories", o.simCategories,
                 "equally likely gamma categories of the simulated rates; 0 for a continuous gamma")
      ->capture_default_str();
  app.add_option("--seed", o.seed, "seed of the study")->capture_default_str();
  app.add_option("--replicate", o.replicate,
                 "replicate number (0 or more); the replicate's seed is zorRandom::streamSeed(seed, replicate)")
      ->capture_default_str();
  app.add_option("--mcmc", o.mcmc, "the MCMC sampler: sound or specified")
      ->check(CLI::IsMember({"sound", "specified"}))
      ->capture_default_str();
  app.add_option("--start-tree", o.startTree, "the chains' starting tree: nj or model")
      ->check(CLI::IsMember({"nj", "model"}))
      ->capture_default_str();
  app.add_option("--burnin", o.burnin, "burn-in steps of every chain")->capture_default_str();
  app.add_option("--thin", o.thin, "steps between samples")->capture_default_str();
  CLI::Option* maxSteps =
      app.add_option("--max-steps", o.maxSteps, "most inference steps of a chain")->capture_default_str();
  CLI::Option* steps =
      app.add_option("--steps", o.steps,
                     "inference steps of a chain (at most --max-steps); for --mcmc sound: when given, exactly this "
                     "many steps after the burn-in instead of the stopping rule")
          ->capture_default_str();
  app.add_option("--chains", o.chains, "number of chains")->capture_default_str();
  app.add_option("--threads", o.threads,
                 "threads of the chains (and, with --mcmc sound, of their likelihoods) and of the neighbour-joining distances")
      ->capture_default_str();
  CLI::Option* categories =
      app.add_option("--categories", o.categories,
                     "gamma categories of the likelihood: of the MCMC, its site posteriors and the empirical Bayes "
                     "estimates (2 or more)")
          ->capture_default_str();
  CLI::Option* posteriorCategories = app.add_option(
      "--posterior-categories", o.categories, "deprecated: the old name of --categories, still accepted");
  app.add_option("--screen-categories", o.screenCategories,
                 "for --mcmc sound: gamma categories of the screen that runs the burn-in and judges the proposals "
                 "first, as in vantrel-rates (0: none)")
      ->capture_default_str();
  app.add_option("--branch-prior", o.branchPrior,
                 "for --mcmc sound: the prior of every branch length, " + priorForms())
      ->capture_default_str();
  app.add_option("--alpha-prior", o.alphaPrior, "for --mcmc sound: the prior of alpha, " + priorForms())
      ->capture_default_str();
  std::vector<std::string> weights;
  app.add_option("--weights", weights,
                 "for --mcmc sound: the moves' weights, NAME=WEIGHT pairs (" + moveNames() +
                     ", any case) or five numbers in that order, as in vantrel-rates [default: 8,1,4,2,2]")
      ->delimiter(',');
  app.add_option("--out", o.outDir, "output folder (made when absent)")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    errorMsg::endProcess(0);
  } catch (const CLI::CallForVersion&) {
    std::cout << "vantrel-study " << VANTREL_VERSION << '\n';
    std::cout.flush();
    errorMsg::endProcess(0);
  } catch (const CLI::ParseError& e) {
    errorMsg::reportError(std::string(e.what()) + "\nRun with --help for more information.", 1);
  }

  o.stepsGiven = steps->count() > 0;
  o.simKappaGiven = simKappa->count() > 0;
  checkTreeOptions(o, treeFile->count() > 0, randomTree->count() > 0);
  if (!(o.alpha >= smallestAlpha && o.alpha <= largestAlpha))
    errorMsg::reportError("The gamma shape --alpha must be a number from " + number(smallestAlpha) + " to " +
                              number(largestAlpha) + " (the shapes whose categories the gamma code computes), but it is " +
                              number(o.alpha),
                          1);
  requireAtLeast(o.positions, 1, "--positions", "number of positions");
  requireAtLeast(o.simCategories, 0, "--sim-categories", "number of simulation categories");
  requireAtLeast(o.replicate, 0, "--replicate", "replicate number");
  requireAtLeast(o.burnin, 0, "--burnin", "number of burn-in steps");
  requireAtLeast(o.thin, 1, "--thin", "thinning");
  requireAtLeast(o.maxSteps, 1, "--max-steps", "largest number of steps");
  requireAtLeast(o.steps, 1, "--steps", "number of inference steps");
  requireAtLeast(o.chains, 1, "--chains", "number of chains");
  requireAtLeast(o.threads, 1, "--threads", "number of threads");
  checkCategoryOptions(o, categories->count() > 0, posteriorCategories->count() > 0);
  requireAtLeast(o.screenCategories, 0, "--screen-categories", "number of screen categories");
  requirePrior(o.branchPrior, "--branch-prior", "branch lengths");
  requirePrior(o.alphaPrior, "--alpha-prior", "alpha");
  if (!weights.empty()) {
    const std::string why = readWeights(weights, o.weights);
    if (!why.empty()) errorMsg::reportError("The moves' weights --weights: " + why, 1);
  }
  if (o.outDir.empty()) errorMsg::reportError("The output folder --out must not be empty", 1);
  if (o.mcmc == "sound") checkSoundSteps(o, maxSteps->count() > 0);
  return o;
}
