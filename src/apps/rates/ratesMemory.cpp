/*
 * Measures the alignment, estimates the run's memory and sets it against what the process may use,
 * then either settles the memory-saving level or stops the run. check puts the options into a
 * runShape, and its estimates as well as those behind whatWouldFit's suggestions pass through
 * estimateOf, so they can be compared with each other and with one budget. Alternatives are tried
 * on changed copies of the shape, or by raising its saving field. text reads only what check has
 * stored, so it gives a meaningful account only of an object that check returned.
 */
#include "apps/rates/ratesMemory.h"

#include <algorithm>
#include <iostream>
#include <set>
#include <vector>

#include "common/errorMsg.h"
#include "common/taskRunner.h"
#include "likelihood/sitePatterns.h"

namespace {

// checkRatesOptions refuses --memory-saving above 3 with a literal of its own, so the two bounds
// have to change together.
constexpr int maximumSavingLevels = 3;
// A node's partial likelihoods (all categories of the full likelihood, in
// double) from which the memory-saving mode of maximumSavingLevels is on by
// default: such runs hold gigabytes per chain, and the mode takes three
// quarters of them away for steps about a quarter slower (bench/README.md,
// the memory section); below it the buffers are small enough to keep.
constexpr std::size_t savingBufferBytes = std::size_t{8} << 20;

// The part of a run's options that the estimate depends on. check fills the first nine fields by
// position, so their order here must match its initializer.
struct runShape {
  int chains;
  int categories;
  int screen;
  int saving = 0;
  double burninFraction = 0.0;  // its blocks of site posteriors (burninBlocks), for the run's samples:
  long burnin = 0;
  long thin = 1;
  long maxSteps = 0;
  // Negative: no fixed number of steps was asked for.
  long fixedSteps = -1;
  int heated = 1;
  bool single = false;   // --precision single
  bool mlStart = false;  // a maximum-likelihood start, on the screen's categories (four without a screen)

  // The same run with other chains, categories and screen.
  runShape with(int c, int k, int s) const {
    // Copying the whole shape keeps the precision, the saving levels and the sampling plan, so an
    // alternative is judged in the same mode as the run asked for.
    runShape other = *this;
    other.chains = c;
    other.categories = k;
    other.screen = s;
    return other;
  }
  // The categories the maximum-likelihood start works with, 0 when there is no such start. With 16
  // categories a screen of 6 gives 6, and no screen gives 4; with 2 categories and no screen it is
  // 2.
  int startCategories() const {
    if (!mlStart) return 0;
    return screen > 0 && screen < categories ? screen : std::min(categories, 4);
  }
};

// Copies the shape field by field into the sampler's settings. A new field of runShape changes no
// estimate until it is copied here too.
runMemory estimateOf(const runMemory::sizes& sizes, const runShape& shape, int threads) {
  posteriorSettings chain;
  chain.categories = shape.categories;
  chain.screenCategories = shape.screen;
  chain.savingLevels = shape.saving;
  chain.singlePrecision = shape.single;
  posteriorRunSettings run;
  run.chains = shape.chains;
  run.threads = threads;
  run.burninFraction = shape.burninFraction;
  run.burnin = shape.burnin;
  run.thin = shape.thin;
  run.maxSteps = shape.maxSteps;
  run.fixedSteps = shape.fixedSteps;
  run.heated = shape.heated;
  return runMemory::estimate(sizes, chain, run, shape.startCategories(), threads);
}

// What would fit within the budget, from the run asked for: fewer chains,
// fewer categories, no screen.
std::string whatWouldFit(const runMemory::sizes& sizes, const runShape& asked, int threads, std::size_t budget) {
  std::vector<std::string> fits;
  // Counting down, the first number of chains that fits is also the largest, so one suggestion is
  // enough.
  for (int c = asked.chains - 1; c >= 1; --c) {
    const runMemory m = estimateOf(sizes, asked.with(c, asked.categories, asked.screen), threads);
    if (m.total() <= budget) {
      fits.push_back("--chains " + std::to_string(c) + " (about " + memoryText(m.total()) + ")");
      break;
    }
  }
  // Tried from the largest down, skipping counts that would not reduce the run.
  for (const int k : {12, 8, 6, 4, 2}) {
    if (k >= asked.categories) continue;
    // A screen survives only while it is smaller than the categories. From 16 categories with a
    // screen of 4, k = 12 keeps the screen, while k = 4 drops it, and the suggestion then adds
    // --screen-categories 0 so that the user gets the run estimated here.
    const int screen = asked.screen > 0 && asked.screen < k ? asked.screen : 0;
    const runMemory m = estimateOf(sizes, asked.with(asked.chains, k, screen), threads);
    if (m.total() <= budget) {
      fits.push_back("--categories " + std::to_string(k) + (screen == 0 && asked.screen > 0 ? " --screen-categories 0" : "") +
                     " (about " + memoryText(m.total()) + ")");
      break;
    }
  }
  if (!asked.single) {
    runShape single = asked;
    single.single = true;
    const runMemory m = estimateOf(sizes, single, threads);
    if (m.total() <= budget) fits.push_back("--precision single (about " + memoryText(m.total()) + ")");
  }
  // A screen of as many categories as the run, or more, is not offered for removal.
  if (asked.screen > 0 && asked.screen < asked.categories) {
    const runMemory m = estimateOf(sizes, asked.with(asked.chains, asked.categories, 0), threads);
    if (m.total() <= budget) fits.push_back("--screen-categories 0 (about " + memoryText(m.total()) + ")");
  }
  // Neither alone: fewer chains and fewer categories together.
  for (int c = asked.chains; c >= 1 && fits.empty(); --c) {
    // The break leaves only this inner loop; the outer one ends because fits is no longer empty.
    // Chains are given up last: of 4 asked for, 3 chains of 2 categories are suggested before 2
    // chains of 12.
    for (const int k : {12, 8, 6, 4, 2}) {
      if (k >= asked.categories) continue;
      const int screen = asked.screen > 0 && asked.screen < k ? asked.screen : 0;
      const runMemory m = estimateOf(sizes, asked.with(c, k, screen), threads);
      if (m.total() <= budget) {
        fits.push_back("--chains " + std::to_string(c) + " --categories " + std::to_string(k) +
                       (screen == 0 && asked.screen > 0 ? " --screen-categories 0" : "") + " (about " +
                       memoryText(m.total()) + ")");
        break;
      }
    }
  }
  if (fits.empty()) {
    // The smallest run tried, still in the precision and saving mode of the one asked for, shows
    // the user how far the budget falls short.
    const runMemory least = estimateOf(sizes, asked.with(1, 2, 0), threads);
    return "nothing smaller fits: even one chain of 2 categories without a screen needs about " +
           memoryText(least.total()) + (asked.saving > 0 ? " in the memory-saving mode" : "");
  }
  std::string text = "what would fit: ";
  for (std::size_t i = 0; i < fits.size(); ++i) text += (i == 0 ? "" : ", or ") + fits[i];
  return text;
}

}  // namespace

ratesMemory ratesMemory::check(const ratesOptions& o, const sequenceContainer1G& sc, int states) {
  ratesMemory r;
  runMemory::sizes sizes;
  sizes.taxa = sc.numberOfSeqs();
  sizes.columns = sc.seqLen();
  {
    // Only the count is needed, so the block ends the patterns' life before the rest of the check.
    const sitePatterns patterns(sc);
    sizes.patterns = patterns.patternCount();
  }
  // The distinct character codes that occur anywhere in the alignment; the set drops repeats.
  std::set<int> codes;
  for (const sequence& s : sc)
    for (int pos = 0; pos < s.seqLen(); ++pos) codes.insert(s[pos]);
  sizes.codes = static_cast<int>(codes.size());
  sizes.states = states;
  r.patterns = sizes.patterns;
  const int threads = o.threads > 0 ? o.threads : taskRunner::usableCores();
  // Filled by position in the order of runShape's fields. A saving level of -1, not given, becomes
  // 0 here, so the first estimate is of the run with the mode off.
  runShape asked{o.chains,         o.categories, o.screenCategories, std::max(0, o.savingLevels),
                 o.burninFraction, o.burnin,     o.thin,             o.maxSteps,
                 o.steps};
  // With neither --start nor -t the start is by maximum likelihood; a tree given without --start
  // is used as it is and adds no start categories.
  asked.mlStart = o.start == "ml" || (o.start.empty() && o.tree.empty());
  asked.heated = o.heated;
  asked.single = o.precision == "single";
  r.singlePrecision = asked.single;
  r.estimate = estimateOf(sizes, asked, threads);
  // Gigabytes are decimal here: --memory 2.5 is 2500000000 bytes.
  const std::size_t user = static_cast<std::size_t>(o.memoryGigabytes * 1e9);
  r.budget = memoryBudget::ofProcess(user, threads);
  // A budget of 0 bytes counts as no limit, so every run fits it and the refusal below cannot be
  // reached.
  const auto fits = [&r](const runMemory& m) { return r.budget.bytes == 0 || m.total() <= r.budget.bytes; };
  // The memory-saving mode, unless given: on where a node's buffer is
  // large; else when the run does not fit otherwise,
  // the least levels that fit, or the most there are (then refused below).
  r.nodeBytes = engineMemory::bufferBytes(sizes.patterns, sizes.states, o.categories);
  // nodeBytes is counted in double over all categories, even with --precision single, so the
  // precision does not move this threshold of 8388608 bytes. The mode goes straight to its most
  // levels here, even if the run would fit without it.
  if (o.savingLevels < 0 && r.nodeBytes >= savingBufferBytes) {
    asked.saving = maximumSavingLevels;
    r.estimate = estimateOf(sizes, asked, threads);
    r.savingChosen = true;
    r.savingForSize = true;
  } else if (o.savingLevels < 0 && !fits(r.estimate)) {
    // When no level fits, the loop ends with asked.saving and the estimate at the highest level,
    // and the refusal below reports that one.
    for (int levels = 1; levels <= maximumSavingLevels; ++levels) {
      asked.saving = levels;
      r.estimate = estimateOf(sizes, asked, threads);
      if (fits(r.estimate)) break;
    }
    r.savingChosen = true;
  }
  r.savingLevels = asked.saving;
  // Also reached with a level given by the user, which is not raised to make the run fit.
  if (!fits(r.estimate)) {
    errorMsg::reportError("vantrel-rates: not enough memory for this run: it needs about " + r.estimate.text() +
                              (asked.saving > 0 ? " in the memory-saving mode of " + std::to_string(asked.saving) +
                                                      (asked.saving == 1 ? " level" : " levels")
                                                : std::string()) +
                              "; this process may use " + memoryText(r.budget.bytes) + " (" + r.budget.source +
                              "); " + whatWouldFit(sizes, asked, threads, r.budget.bytes),
                          1);
  }
  if (!o.quiet) std::cerr << r.text() << '\n' << std::flush;
  return r;
}

// The size reason is tested before savingChosen because check sets both flags in that case. The
// \"8 MB\" in the text is written out and has to follow savingBufferBytes.
std::string ratesMemory::text() const {
  std::string text = "memory: estimated " + estimate.text() + "; this process may use " + memoryText(budget.bytes) +
                     " (" + budget.source + ")";
  if (singlePrecision)
    text += "\nprecision: the chains' partial likelihoods are stored in single precision (--precision single), "
            "computed in double";
  if (savingLevels > 0)
    text += "\nmemory-saving mode: " + std::to_string(savingLevels) + (savingLevels == 1 ? " level" : " levels") +
            (savingForSize ? ", chosen because a node's partial likelihoods take " + memoryText(nodeBytes) +
                                 ", 8 MB or more (--memory-saving 0: off, more memory and faster steps)"
             : savingChosen ? ", chosen because the run would not fit otherwise"
                            : " (--memory-saving)") +
            ": chains of up to " + std::to_string(savingLevels) +
            " inner nodes keep no partial likelihoods and are recomputed with their fathers (the same results, "
            "slower steps)";
  return text;
}
