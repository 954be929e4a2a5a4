/*
 * Reads the command line of the study program into one studyOptions value, or refuses it. Three
 * helpers register the options in groups, each binding fields of the same object and handing back
 * the option handles that are needed later. Simple ranges are checked by validators during
 * parsing. Rules that join several options, or that depend on whether an option was given at all,
 * run after parsing, when the handles' counts are known. The simulation's model parameters are
 * only stored here; chooseStudyModels judges them.
 */
#include "apps/study/studyOptions.h"

#include <iostream>
#include <sstream>
#include <vector>

#include "apps/common/optionChecks.h"
#include "apps/common/samplerOptions.h"
#include "apps/study/modelTree.h"
#include "common/errorMsg.h"
#include "sampler/posteriorPrior.h"
#include "sampler/runPlan.h"

#ifndef VANTREL_VERSION
// Lets the program build when the build system defines no version; --version then prints
// "unknown".
#define VANTREL_VERSION "unknown"
#endif

namespace {

const std::string program = "vantrel-study";

// Writes limits for help and error texts in the stream's default form, six significant digits
// without trailing zeros, where std::to_string would print 1000.000000.
std::string number(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// A prior: readPrior's forms (with the joint ones for the branch lengths).
CLI::Validator priorText(bool branchLengths = false) {
  // A CLI11 validator returns an empty string to accept and the error text to refuse. The flag is
  // captured by value because the validator is kept by the option and runs after this function has
  // returned.
  return CLI::Validator(
      [branchLengths](std::string& text) -> std::string {
        std::string why;
        // The prior is parsed here only to test it; the option's field keeps the text.
        return readPrior(text, &why, branchLengths) ? std::string() : why;
      },
      "PRIOR");
}

// --tree, or --random-tree TAXA with --tree-length and --death-rate.
CLI::Option* addTreeOptions(CLI::App& app, studyOptions& o) {
  CLI::Option* treeFile = app.add_option(
      "--tree", o.treeFile, "the model tree (Newick or NEXUS; at least 3 leaves, a length from 0 to 1000 on every branch)");
  CLI::Option* taxa = app.add_option("--random-tree", o.randomTaxa,
                                     "instead of --tree: a random birth-death tree of this many taxa (3 or more), "
                                     "drawn from the replicate's stream after the rates, written to model-tree.nwk")
                          ->check(atLeast(3));
  // Giving both is an error of the parser. Giving neither is not, so parse() tests for that
  // itself.
  taxa->excludes(treeFile);
  // needs() refuses the option without --random-tree, where it would have no effect. The upper
  // limit is that of one branch: branches that sum to no more than it cannot exceed it singly.
  app.add_option("--tree-length", o.treeLength, "of the random tree: the sum of its branch lengths (above 0)")
      ->needs(taxa)
      ->capture_default_str()
      ->check(numberWhere([](double x) { return x > 0.0 && x <= longestModelBranch; },
                          "a number above 0 and at most " + number(longestModelBranch) +
                              " (the longest branch a model tree may have)",
                          "NUMBER"));
  // Zero is allowed and one is not. NaN fails both comparisons and is refused too.
  app.add_option("--death-rate", o.deathRate,
                 "of the random tree: the death rate per unit birth rate, in [0, 1); 0 is a Yule tree")
      ->needs(taxa)
      ->capture_default_str()
      ->check(numberWhere([](double x) { return x >= 0.0 && x < 1.0; }, "a number in [0, 1)", "NUMBER"));
  // parse() needs this handle to see whether a tree file was given.
  return treeFile;
}

// What is simulated: the alpha, the length, the simulation's model and
// categories, the seed's replicate.
CLI::Option* addSimulationOptions(CLI::App& app, studyOptions& o) {
  // The limits appear in the message through the same constants that the test uses, so the two
  // cannot drift apart.
  app.add_option("--alpha", o.alpha, "gamma shape of the simulated rates (0.01 to 300)")
      ->capture_default_str()
      ->check(numberWhere([](double x) { return x >= smallestAlpha && x <= largestAlpha; },
                          "a number from " + number(smallestAlpha) + " to " + number(largestAlpha) +
                              " (the shapes whose categories the gamma code computes)",
                          "NUMBER"));
  app.add_option("--positions", o.positions, "alignment length (1 or more)")->capture_default_str()->check(atLeast(1));
  // Left empty, it makes the simulation use the model of --model.
  app.add_option("--sim-model", o.simModel,
                 "the model of the simulation, when it is not --model (which the estimators then assume): a model "
                 "of the same characters");
  // No range check here: chooseStudyModels tests the value together with the model it belongs to.
  // The handle is returned because the default, once stored, looks the same as a value typed by
  // the user.
  CLI::Option* simKappa =
      app.add_option("--sim-kappa", o.simKappa, "the simulation's transition/transversion rate ratio (K80, HKY)")
          ->capture_default_str();
  // Kept as text, since how many numbers are right depends on the model, which is not known until
  // parsing has ended.
  app.add_option("--sim-freqs", o.simFreqs,
                 "the simulation's frequencies, comma-separated, summing to 1 (F81, HKY, GTR: A,C,G,T; an amino-acid "
                 "model: 20 values in the order ARNDCQEGHILKMFPSTWYV); default: equal for DNA, the matrix's own "
                 "for proteins");
  app.add_option("--sim-rates", o.simRates,
                 "GTR's six exchangeabilities of the simulation, comma-separated, A<->C,A<->G,A<->T,C<->G,C<->T,G<->T "
                 "(any scale); default: all equal");
  // Zero is a real choice here, the continuous gamma, so the lower limit is 0.
  app.add_option("--sim-categories", o.simCategories,
                 "equally likely gamma categories of the simulated rates; 0 for a continuous gamma")
      ->capture_default_str()
      ->check(atLeast(0));
  app.add_option("--replicate", o.replicate,
                 "replicate number (0 or more); the replicate's seed is zorRandom::streamSeed(seed, replicate)")
      ->capture_default_str()
      ->check(atLeast(0));
  return simKappa;
}

// The shared options with the study's words, and the samplers' own.
frontOptionHandles addSamplerOptions(CLI::App& app, studyOptions& o, std::vector<std::string>& weights) {
  // addFrontOptions registers the shared options and binds them to o; the lines below only reword
  // their help, and for some add a default or a check.
  const frontOptionHandles shared = addFrontOptions(app, o);
  // capture_default_str() copies the field's value at the time of the call into the help, so the
  // defaults must already be in o.
  shared.model
      ->description("substitution model: a name of the model table, +F for the frequencies of the simulated "
                    "alignment; its other parameters (kappa, frequencies, exchangeabilities) start at the "
                    "simulation's, where the empirical-Bayes estimates keep them")
      ->capture_default_str();
  shared.seed->description("seed of the study");
  shared.threads->description(
      "threads of the chains (and, with --mcmc sound, of their likelihoods) and of the neighbour-joining distances "
      "(the results do not depend on them) [default: the cores it may run on]");
  shared.burnin->description("burn-in steps of every chain");
  shared.maxSteps->description("most inference steps of a chain");
  shared.steps
      ->description("inference steps of a chain (at most --max-steps); for --mcmc sound: when given, exactly this "
                    "many steps after the burn-in instead of the stopping rule")
      ->capture_default_str()
      ->check(atLeast(1));
  shared.categories->description(
      "gamma categories of the likelihood: of the MCMC, its site posteriors and the empirical Bayes estimates (2 or "
      "more; the simulated rates' categories are --sim-categories)");
  shared.screenCategories->description(
      "for --mcmc sound: gamma categories of the screen that runs the burn-in and judges the proposals first, as in "
      "vantrel-rates (0: none)");
  shared.quiet->description("No progress lines on standard error");
  // IsMember compares exact spelling, so "Sound" is refused; later code can compare the field with
  // "sound" directly.
  app.add_option("--mcmc", o.mcmc, "the MCMC sampler: sound or specified")
      ->check(CLI::IsMember({"sound", "specified"}))
      ->capture_default_str();
  app.add_option("--start-tree", o.startTree, "the chains' starting tree: nj or model")
      ->check(CLI::IsMember({"nj", "model"}))
      ->capture_default_str();
  app.add_option("--branch-prior", o.branchPrior, "for --mcmc sound: the prior of the branch lengths, " + priorForms(true))
      ->capture_default_str()
      ->check(priorText(true));
  app.add_option("--alpha-prior", o.alphaPrior, "for --mcmc sound: the prior of alpha, " + priorForms())
      ->capture_default_str()
      ->check(priorText());
  // The pairs are collected as plain strings, split at commas: "8,1,4,2,2" arrives as five items.
  // The vector belongs to parse(), which converts it afterwards, and it must outlive the parsing
  // because the option holds a reference to it.
  app.add_option("--weights", weights,
                 "for --mcmc sound: the moves' weights, NAME=WEIGHT pairs (" + moveNames() +
                     ", any case) or five numbers in that order, as in vantrel-rates [default: 8,1,4,2,2]")
      ->delimiter(',');
  addStartOption(app, o.start,
                 "for --mcmc sound: where the chains start: ml, the --start-tree tree improved by maximum likelihood "
                 "under the model (branch lengths, alpha, NNI and SPR), as in vantrel-rates; nj, that tree as it is")
      ->capture_default_str();
  addBurninFractionOption(app, o.burninFraction,
                          "for --mcmc sound: the share of each chain's samples, the first ones, left out of the "
                          "MCMC's estimates and the stopping rule, as in vantrel-rates");
  addTreeFileOptions(app, o.treeThin, o.noTrees,
                     "for --mcmc sound: write the chains' trees to mcmc.trees, a tree every N samples [default: no "
                     "trees file]",
                     "for --mcmc sound: no trees file (the default)");
  return shared;
}

// The options of the sound sampler alone: given with --mcmc specified, whose
// chain has no such choice, they are refused rather than left unused.
void refuseSoundOnly(const studyOptions& o, const CLI::App& app) {
  // Nothing is out of place with the sound sampler.
  if (o.mcmc == "sound") return;
  // Counts whether the option was typed, since a typed value equal to the default could not be
  // told from the default itself.
  for (const char* name : {"--burnin-fraction", "--tree-thin"})
    if (app.count(name) > 0)
      refuseCommandLine(program, std::string(name) + " is an option of --mcmc sound; the specified sampler keeps "
                                                     "every sample and writes no trees");
  // Here the value decides, not the count: nj, typed or not, agrees with what the specified
  // sampler does.
  if (o.start == "ml")
    refuseCommandLine(program, "--start ml is an option of --mcmc sound; the specified sampler starts from the "
                               "--start-tree tree as it is");
}

// The sound sampler's steps: --steps within --max-steps when both are given,
// and a run that takes a sample (its limits are vantrel-rates').
void checkSoundSteps(const studyOptions& o, bool maxStepsGiven) {
  // Compared only when both were typed, so a long --steps is not refused because of a default
  // --max-steps. Equal numbers pass; 20000 steps with a limit of 10000 do not.
  if (o.stepsGiven && maxStepsGiven && o.steps > o.maxSteps)
    refuseCommandLine(program, "--steps " + std::to_string(o.steps) + " is more than --max-steps " +
                                   std::to_string(o.maxSteps) +
                                   " (with --mcmc sound, --steps runs exactly that many steps after the burn-in): "
                                   "give one of the two");
  // A step count of -1 tells the plan that --steps was not given. The plan answers with the reason
  // why no sample would be taken, or with an empty string when there is one.
  const std::string noSample = runPlan{o.burnin, o.thin, o.maxSteps, o.stepsGiven ? o.steps : -1}.noSampleReason();
  if (!noSample.empty()) refuseCommandLine(program, noSample + "; the chains would take no sample");
}

}  // namespace

studyOptions studyOptions::parse(int argc, char** argv) {
  studyOptions o;
  // The options write straight into o through references, so o is declared before the app and
  // filled while the command line is parsed.
  CLI::App app{
      "vantrel-study: one simulation study of site-rate estimation. It simulates an alignment along a "
      "model tree, estimates every site's rate by MCMC and by empirical Bayes (on the neighbour-joining "
      "tree with alpha estimated, and on the model tree with the true alpha), and writes the comparison "
      "with the true rates in the output folder.",
      program};
  app.set_version_flag("--version", program + " " + VANTREL_VERSION);
  CLI::Option* treeFile = addTreeOptions(app, o);
  CLI::Option* simKappa = addSimulationOptions(app, o);
  // Declared here so that it is still alive when parseCommandLine fills it.
  std::vector<std::string> weights;
  const frontOptionHandles shared = addSamplerOptions(app, o, weights);
  // --posterior-categories: the old name of --categories (not both), still
  // accepted with a note on standard error.
  CLI::Option* oldCategories =
      app.add_option("--posterior-categories", o.categories, "deprecated: the old name of --categories, still accepted")
          ->check(atLeast(2));
  app.add_option("--out", o.outDir, "output folder (made when absent)")->required();

  // Every option must be registered before this call, and the counts read below mean something
  // only after it.
  parseCommandLine(app, argc, argv, program, VANTREL_VERSION);
  // Kept beside the values because later checks treat a typed number differently from a default
  // one.
  o.stepsGiven = shared.steps->count() > 0;
  o.simKappaGiven = simKappa->count() > 0;
  // A typed --random-tree is at least 3 by its check, so 0 can only mean that it was not given.
  if (treeFile->count() == 0 && o.randomTaxa == 0)
    errorMsg::reportError(std::vector<std::string>{
        program + ": the model tree is missing: give --tree FILE or --random-tree TAXA",
        "Run with --help for more information."});
  // Both names write to the same field, so with both given one value would silently replace the
  // other.
  if (oldCategories->count() > 0 && shared.categories->count() > 0)
    refuseCommandLine(program, "--posterior-categories is the old name of --categories: give only --categories");
  // The note goes to standard error, apart from anything on standard output, and the run
  // continues.
  if (oldCategories->count() > 0)
    std::cerr << program << ": --posterior-categories is the old name of --categories, which it sets\n";
  // Without --weights the defaults in o.weights stay. readWeights returns an empty string on
  // success and otherwise the reason, which becomes the message.
  if (!weights.empty()) {
    const std::string why = readWeights(weights, o.weights);
    if (!why.empty()) refuseCommandLine(program, "--weights: " + why);
  }
  // required() only asks that the option be present; an empty argument, as from an unset shell
  // variable in quotes, satisfies it and is caught here.
  if (o.outDir.empty()) refuseCommandLine(program, "the output folder --out must not be empty");
  // Each of the two samplers has its own check: this one runs for sound alone, and refuseSoundOnly
  // returns at once for it.
  if (o.mcmc == "sound") checkSoundSteps(o, shared.maxSteps->count() > 0);
  refuseSoundOnly(o, app);
  return o;
}
