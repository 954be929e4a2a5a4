#ifndef VANTREL_APPS_STUDY_PARAMETERSTUDY_H
#define VANTREL_APPS_STUDY_PARAMETERSTUDY_H

#include "apps/study/studyOptions.h"

// One simulation study of vantrel-study.
//
// The rates (gammaRates, from the options' shape and simulation categories) and the
// alignment (simulateTree along the model tree, under the model with a
// discrete gamma of shape 1 in 4 categories, as vantrel's study) are drawn
// from the stream seeded with zorRandom::streamSeed(seed, replicate); chain c
// of either sampler draws from the stream zorRandom::streamSeed(that seed, c),
// whichever thread runs it, so a study repeats exactly from its seed and
// replicate whatever the number of threads.
//
// With --random-tree the model tree is a random tree (randomTree) of that
// many taxa, drawn from the same stream after the rates (so a replicate's
// rates do not depend on its tree), and written to model-tree.nwk; its name
// in summary.tsv is randomTreeName's. With --sim-model the alignment is
// simulated under that model while every estimator assumes --model.
//
// Three estimators:
// - "mcmc", by --mcmc specified: the chains of vantrel (Chain: burn-in with
//   calibration, then --steps inference steps (at most --max-steps), a
//   sample every --thin steps), on taskRunner; by --mcmc sound: the sampler
//   with proper priors (posteriorChain run by posteriorRun) to its stopping
//   rule or --max-steps, or exactly --steps steps after the burn-in when
//   --steps is given. Both start from the neighbour-joining or the model
//   tree; a site's estimate is the mean of its posterior merged over the
//   samples of every chain, its interval the 95 % highest-density interval
//   of that posterior (siteRatePosterior).
// - "nj": empirical Bayes (PosteriorKorlin) on the neighbour-joining tree of
//   maximum-likelihood distances, alpha estimated on it.
// - "model": empirical Bayes on the model tree with the true alpha.
//
// Files of the output folder, each written whole under a temporary name and
// renamed (studyFile):
//   model-tree.nwk  with --random-tree: the tree of the simulation (Newick)
//   alignment.phy   the simulated alignment (sequential phylip)
//   true-rates.tsv  "site", "true_rate"
//   sites.tsv       "site", "true_rate", "mcmc_mean", "mcmc_lower",
//                   "mcmc_upper", "nj_mean", "model_mean"
//   summary.tsv     one row per estimator: the condition (tree file name,
//                   alpha, positions, model, "sim_model" when --sim-model
//                   names another model, "categories": the simulation's,
//                   --sim-categories; replicate, seed),
//                   "estimator", "pearson", "spearman", "rmse",
//                   "alpha_estimate", "coverage" (mcmc only), "steps" (mcmc
//                   only: every step of every chain, burn-in included), and
//                   last "wall_seconds"
//   mcmc.trees      with --tree-thin only: the sound sampler's trees, one
//                   Newick line each, chain 1's first
//   done            written last: the study is complete
// A "done" already in the folder is removed first. Undefined values are
// written NA. Everything but the wall_seconds column repeats byte for byte.
//
// Returns the exit status (0).
int runParameterStudy(const studyOptions& options);

#endif
