/*
 * Turns the command line into a checked ratesOptions. parseRatesOptions registers the shared
 * options first and its own after them, lets the parser fill the fields, and then has
 * checkRatesOptions judge what a single option's validator cannot. The move weights and the time
 * limit stay text through the parsing and become values in that last step. The parser writes
 * through references into the options and the weights, so both must outlive it.
 */
#include "apps/rates/ratesOptions.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "apps/common/optionChecks.h"
#include "apps/common/samplerOptions.h"
#include "common/errorMsg.h"
#include "sampler/posteriorPrior.h"
#include "sampler/runPlan.h"

#ifndef VANTREL_VERSION
#define VANTREL_VERSION "unknown"
#endif

namespace {

// An item of --weights: NAME=WEIGHT (read whole by readWeights), or a
// number of 0 or more.
CLI::Validator weightItem() {
  // Captured by value below, because the validator outlives this function.
  const CLI::Validator number = realNumber(true);
  return CLI::Validator(
      [number](std::string& text) -> std::string {
        // An empty string means accepted. A pair passes whatever follows its \"=\", so a bad
        // weight such as X=abc is left to readWeights.
        if (text.find('=') != std::string::npos) return {};
        // A validator may rewrite the text it is given; the copy keeps the item as the user typed
        // it.
        std::string copy = text;
        return number(copy);
      },
      "NAME=WEIGHT|NUMBER>=0");
}

// A prior: readPrior's forms (with the joint ones for the branch lengths).
CLI::Validator priorText(bool branchLengths = false) {
  return CLI::Validator(
      [branchLengths](std::string& text) -> std::string {
        std::string why;
        // Only whether the text can be read matters here. The options keep the prior as text, and
        // the reader's own reason becomes the parser's message.
        return readPrior(text, &why, branchLengths) ? std::string() : why;
      },
      "PRIOR");
}

// The starting tree, the priors, the moves, the samples kept and the trees
// written.
void addSamplerOptions(CLI::App& app, ratesOptions& o, std::vector<std::string>& weights) {
  app.add_option("-t,--tree", o.tree, "Starting tree (Newick or NEXUS) [default: neighbour joining of ML distances]");
  addStartOption(app, o.start,
                 "Where the chains start: ml, the neighbour-joining tree (or -t's) improved by maximum likelihood "
                 "(branch lengths, alpha, NNI and SPR); nj, the neighbour-joining tree as it is [default: ml, or "
                 "-t's tree as given]");
  // capture_default_str takes the field's value at this moment for the help, so the defaults must
  // already be in o when the options are added.
  app.add_option("--branch-prior", o.branchPrior,
                 "Prior of the branch lengths: " + priorForms(true))
      ->capture_default_str()
      ->check(priorText(true));
  app.add_option("--alpha-prior", o.alphaPrior, "Prior of the gamma shape alpha: " + priorForms())
      ->capture_default_str()
      ->check(priorText());
  // The delimiter splits the argument before the check, so 8,1,4,2,2 is checked as five items and
  // arrives in weights as five strings.
  app.add_option("--weights", weights,
                 "Weights of the moves: NAME=WEIGHT pairs (" + moveNames() +
                     ", any case), or five numbers in that order [default: 8,1,4,2,2]")
      ->delimiter(',')
      ->check(weightItem());
  addBurninFractionOption(app, o.burninFraction,
                          "Share of the samples, the first ones, left out of the results and the stopping rule");
  addTreeFileOptions(app, o.treeThin, o.noTrees,
                     "A tree in P.trees every N samples [default: the fewest that keep P.trees below about 10 MB per "
                     "chain at the step limit]",
                     "No trees file (P.trees); P.con.tree is written");
  app.add_flag("--fix-tree", o.fixTree, "Keep the starting tree's topology and lengths; sample alpha only");
  // With 4 chains and a heat of 0.1 the powers are 1, 0.909, 0.833 and 0.769.
  app.add_option("--heated", o.heated,
                 "Metropolis-coupled chains per chain: K chains whose likelihood is raised to 1 / (1 + L i), i = 0 "
                 "to K - 1, swapping states; only the first (cold) one is sampled; 1: none")
      ->capture_default_str()
      ->check(atLeast(1));
  app.add_option("--heat", o.heat, "The heat L of --heated")->capture_default_str()->check(realNumber(false));
}

// The files, the reference, the memory, the plot, the checkpoints and the
// time limit.
void addRunOptions(CLI::App& app, ratesOptions& o) {
  app.add_option("--prefix", o.prefix, "Output files' prefix [default: the alignment's path]");
  app.add_flag("--redo", o.redo, "Overwrite the files of an earlier run");
  app.add_option("--reference", o.reference, "Sequence whose residues label the sites [default: the first]");
  app.add_option("--memory", o.memoryGigabytes,
                 "Most memory the run may use, in GB; a run estimated to need more is refused [default: what the "
                 "machine, ulimit -v and the cgroup allow]")
      ->check(realNumber(false));
  // The lower bound keeps -1 out of the user's reach, so that value tells the memory check that
  // the option was not given. The upper bound is in checkRatesOptions.
  app.add_option("--memory-saving", o.savingLevels,
                 "Keep no partial likelihoods for chains of up to L inner nodes, recomputed with their fathers (the "
                 "same results, less memory, slower steps); 0: off [default: off, or the least L that fits]")
      ->check(atLeast(0));
  app.add_option("--precision", o.precision,
                 "Precision of the chains' stored partial likelihoods: single halves their memory, the arithmetic "
                 "staying in double (lnL within about 1e-7 of double, relatively; bench/README.md) [default: double]")
      ->check(CLI::IsMember({"double", "single"}));
  app.add_flag("--plot", o.plot, "Run vantrel-plot on the outputs when it is installed");
  // 0 has to pass the check here, since it turns the checkpoints off.
  app.add_option("--checkpoint-minutes", o.checkpointMinutes,
                 "Write P.ckp, from which --resume continues, every this many minutes and when stopped; 0: never")
      ->capture_default_str()
      ->check(realNumber(true));
  app.add_flag("--resume", o.resume, "Continue the stopped run of these files from its checkpoint P.ckp");
  app.add_option("--time-limit", o.timeLimitText,
                 "Stop cleanly before this much time (M minutes, H:MM or H:MM:SS), writing the results so far and "
                 "a checkpoint");

}

// What the parser cannot check alone: the weights by the move table, the
// time limit, the combinations of options, a run that takes a sample.
void checkRatesOptions(ratesOptions& o, const std::vector<std::string>& weights, bool maxStepsGiven) {
  // Without --weights the move table's defaults in o.weights stay untouched.
  if (!weights.empty()) {
    const std::string why = readWeights(weights, o.weights);
    if (!why.empty()) errorMsg::reportError("vantrel-rates: --weights: " + why);
  }
  if (!o.timeLimitText.empty()) {
    o.timeLimitSeconds = timeLimitSeconds(o.timeLimitText);
    // Refuses both unreadable text (-1) and a limit of zero, because 0 in timeLimitSeconds stands
    // for no limit.
    if (o.timeLimitSeconds <= 0)
      errorMsg::reportError("vantrel-rates: --time-limit: must be minutes M, or hours and minutes H:MM, or H:MM:SS, "
                            "above 0, not " + o.timeLimitText);
  }
  if (o.savingLevels > 3)
    errorMsg::reportError("vantrel-rates: --memory-saving: must be a whole number from 0 to 3, not " +
                          std::to_string(o.savingLevels));
  // As a tree is then given, an empty --start means that tree as it is, so only an explicit ml can
  // conflict with --fix-tree below.
  if (o.fixTree && o.tree.empty()) errorMsg::reportError("vantrel-rates: --fix-tree needs a tree (-t FILE)");
  if (o.start == "nj" && !o.tree.empty())
    errorMsg::reportError("vantrel-rates: --start nj builds the starting tree from the alignment; it cannot be "
                          "combined with -t");
  if (o.start == "ml" && o.fixTree)
    errorMsg::reportError("vantrel-rates: --start ml changes the starting tree; it cannot be combined with "
                          "--fix-tree");
  // The steps: no two options that contradict each other, and a sample.
  if (o.steps >= 0 && maxStepsGiven && o.burnin + o.steps > o.maxSteps)
    errorMsg::reportError("vantrel-rates: --steps " + std::to_string(o.steps) + " after --burnin " +
                          std::to_string(o.burnin) + " makes " + std::to_string(o.burnin + o.steps) +
                          " steps per chain, more than --max-steps " + std::to_string(o.maxSteps) +
                          " (--steps runs exactly that many, without the stopping rule that --max-steps bounds): "
                          "give one of the two");
  // The plan is filled by position: burn-in, thinning, step limit, fixed steps. An empty reason
  // means that the run takes a sample.
  const std::string noSample = runPlan{o.burnin, o.thin, o.maxSteps, o.steps}.noSampleReason();
  if (!noSample.empty()) errorMsg::reportError("vantrel-rates: " + noSample + "; the run would take no sample");
}

}  // namespace

ratesOptions parseRatesOptions(int argc, const char* const* argv) {
  ratesOptions o;
  // The first word is the program's own name, argv[0].
  for (int i = 0; i < argc; ++i) o.commandLine += (i ? " " : "") + std::string(argv[i]);

  CLI::App app{
      "vantrel-rates: the posterior of every column's evolutionary rate in an alignment, by MCMC over the "
      "tree and the gamma shape alpha",
      "vantrel-rates"};
  app.set_version_flag("--version", std::string("vantrel-rates ") + VANTREL_VERSION);
  app.get_formatter()->column_width(28);
  addAlignmentOptions(app, o)->required();
  // The handles let this program adjust shared options after they are registered: its own text for
  // the model and a lower bound for the steps.
  const frontOptionHandles shared = addFrontOptions(app, o);
  shared.model->description(
      "Model, any case: NAME[+F][+I] (JC, K80, F81, HKY, GTR for DNA; a protein matrix); mixed, or "
      "mixed:NAME,NAME,..., averages over protein matrices [default: LG for protein, GTR for DNA]");
  // Negative steps mean none were asked for, so the user may not type them.
  shared.steps->check(atLeast(0));
  std::vector<std::string> weights;
  addSamplerOptions(app, o, weights);
  addRunOptions(app, o);
  parseCommandLine(app, argc, argv, "vantrel-rates", VANTREL_VERSION);
  // count tells a typed --max-steps from its default, and only a typed one can contradict --steps.
  // With --burnin 1000 --steps 5000, a typed --max-steps 4000 is refused because 6000 steps exceed
  // it; left out, it raises no such error.
  checkRatesOptions(o, weights, shared.maxSteps->count() > 0);
  return o;
}

long timeLimitSeconds(const std::string& text) {
  // The fields, split at ":", each of digits only; the later ones of two.
  std::vector<std::string> fields(1);
  // A sign, a blank or a decimal point ends the reading with -1, so neither -3 nor 1.5 is a
  // duration.
  for (const char c : text) {
    if (c == ':') {
      // Each colon opens a new field, even with nothing after it, so \"5:\" and \"1::30\" leave an
      // empty field that the length test below refuses.
      fields.emplace_back();
    } else if (c >= '0' && c <= '9') {
      fields.back() += c;
    } else {
      return -1;
    }
  }
  // Empty text leaves one empty field and is refused here. At most six digits keep std::stol
  // within its range.
  if (fields.size() > 3 || fields.front().empty() || fields.front().size() > 6) return -1;
  // The length is tested first because std::stoi throws on an empty field. 1:75 is refused, but
  // the first field may pass 59: 90:00 is ninety hours.
  for (std::size_t i = 1; i < fields.size(); ++i)
    if (fields[i].size() != 2 || std::stoi(fields[i]) >= 60) return -1;
  const long first = std::stol(fields.front());
  // A lone field is minutes, but before a colon the first field is hours: 90 and 1:30 both give
  // 5400, and 1:30:15 gives 5415.
  if (fields.size() == 1) return first * 60;
  const long minutes = std::stol(fields[1]);
  const long seconds = fields.size() == 3 ? std::stol(fields[2]) : 0;
  return first * 3600 + minutes * 60 + seconds;
}
