/*
 * Declares the shared command-line options on a CLI11 app and ties each to a field of the caller's
 * struct. Adding them parses nothing: the fields are filled when the app is parsed later, so the
 * struct must still exist then. The handles returned let a program amend an option or ask whether
 * it was given.
 */
#include "apps/common/frontOptions.h"

#include "apps/common/optionChecks.h"
#include "common/taskRunner.h"
#include "sequences/formatTable.h"

int frontOptions::usableThreads() const { return threads > 0 ? threads : taskRunner::usableCores(); }

frontOptionHandles addFrontOptions(CLI::App& app, frontOptions& o) {
  frontOptionHandles h;
  h.model = app.add_option("-m,--model", o.model, "Replacement model, a name of the model table, any case");
  // capture_default_str takes the default for the help text from the field as it stands now, so a
  // program must set its own defaults before this call.
  h.chains = app.add_option("--chains", o.chains, "Number of chains")->capture_default_str()->check(atLeast(1));
  // The help states the default in words, because the field's 0 stands for the usable cores and is
  // itself refused as an argument.
  h.threads = app.add_option("--threads", o.threads,
                             "Threads of the chains, their likelihoods and the neighbour-joining distances (the "
                             "results do not depend on them) [default: the cores it may run on]")
                  ->check(atLeast(1));
  h.seed = app.add_option("--seed", o.seed, "Seed; chain i draws from its own stream of it")->capture_default_str();
  h.categories =
      app.add_option("--categories", o.categories, "Gamma rate categories of the likelihood and the site posteriors")
          ->capture_default_str()
          ->check(atLeast(2));
  // No upper bound is checked: with 16 categories a value of 16 or 20 is accepted and means no
  // screen.
  h.screenCategories =
      app.add_option("--screen-categories", o.screenCategories,
                     "Gamma categories of the screen, the cheaper likelihood that runs the burn-in and judges every "
                     "proposal first (0, or --categories or more: no screen)")
          ->capture_default_str()
          ->check(atLeast(0));
  h.burnin = app.add_option("--burnin", o.burnin, "Burn-in steps per chain (step sizes tuned, nothing sampled)")
                 ->capture_default_str()
                 ->check(atLeast(0));
  h.thin = app.add_option("--thin", o.thin, "Steps between samples")->capture_default_str()->check(atLeast(1));
  h.maxSteps =
      app.add_option("--max-steps", o.maxSteps, "Most steps per chain, burn-in included, when not converged")
          ->capture_default_str()
          ->check(atLeast(1));
  // Without the option the field keeps its -1. No range check is attached here and no default is
  // shown.
  h.steps = app.add_option("--steps", o.steps, "Exactly this many steps per chain after the burn-in; no stopping rule");
  h.quiet = app.add_flag("-q,--quiet", o.quiet, "No progress on standard error");
  return h;
}

CLI::Option* addAlignmentOptions(CLI::App& app, alignmentOptions& o) {
  CLI::Option* alignment =
      app.add_option("-s,--alignment", o.alignment, "Alignment: " + formatTable::shownNames() + " (detected)");
  // The text of the format and of the type is stored as given; neither is checked at this point.
  app.add_option("--format", o.format,
                 "The alignment's format, instead of detecting it: " + formatTable::shownNames() + ", any case");
  app.add_option("--type", o.type, "protein or DNA (amino, nucleotide, rna), instead of detecting it");
  return alignment;
}
