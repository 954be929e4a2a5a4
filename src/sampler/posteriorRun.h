#ifndef VANTREL_SAMPLER_POSTERIORRUN_H
#define VANTREL_SAMPLER_POSTERIORRUN_H

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "analysis/burninBlocks.h"
#include "analysis/siteRatePosterior.h"
#include "common/definitions.h"
#include "models/stochasticProcess.h"
#include "sampler/heatedChainGroup.h"
#include "sampler/posteriorChain.h"
#include "sampler/posteriorSettings.h"
#include "sequences/sequenceContainer1G.h"
#include "trees/splitTable.h"
#include "trees/tree.h"

class checkpointReader;
class checkpointWriter;
class convergenceCheck;

// The run of several posteriorChains of one alignment to a stopping rule,
// shared by the programs that sample site rates.
//
// The chains are advanced in fixed blocks of steps, every chain's block a
// task of taskRunner, so the threads only decide which worker makes which
// chain's block. Within its block a chain takes a sample every `thin` steps
// after the burn-in: its log-likelihood, alpha, tree length and tree, and the
// site posteriors merged into the chain's own accumulators. Everything that
// is decided (the observer's calls, the stopping rule, the end) is decided
// on the calling thread after each block, from every chain's data in chain
// order; the results are therefore the same for every number of threads.
//
// The samples kept: of n samples per chain, the first burninFraction are left
// out of the results (the site posteriors, the category rates, the splits of
// the trees) and of the stopping rule, in whole blocks of burninBlocks, so
// that a chain still on its way to the posterior after the burn-in does not
// enter them; retainedStart() is the first sample kept. The sums are held
// per block of samples and a block is dropped whole once it lies in the
// first fraction, so the memory stays within burninBlocks::mostHeld()
// blocks. With burninFraction 0 every sample counts.
//
// The stopping rule, checked after every block of the sampling phase on the
// samples kept: every watched quantity (log-likelihood, alpha and, unless
// the tree is fixed, tree length) has PSRF <= psrfLimit across the chains
// (when there are at least two) and ESS summed over the chains >= essLimit;
// and the chains agree on every site's mean rate (siteAgreement: with at
// least two chains, the largest difference between two chains' posterior
// mean rates at a site is at most siteAgreementLimit times the site's
// posterior sd); or the chains have made maxSteps steps in all (burn-in
// included), and the run has not converged.
// With fixedSteps >= 0 the rule is not applied: the chains make exactly
// burnin + fixedSteps steps. Between blocks the rule costs a bounded amount
// while running sums prove that the run has not converged (see
// convergenceCheck); the batch figures on every sample decide each block
// that may pass, so the run stops where the batch rule alone stops it.
//
// Threads: `threads` is the run's budget. The chains run on
// chainThreads() = min(threads, chains) threads and each chain's likelihood
// engine splits its patterns over engineThreads() = max(1, threads / chains)
// threads (its chain's own included), so that at most `threads` threads
// compute at once. Neither changes a result.
struct posteriorRunSettings {
  int chains = 4;
  // Each chain is the cold chain of a group of `heated` Metropolis-coupled
  // chains (heatedChainGroup) at the inverse temperatures 1 / (1 + heat i);
  // 1: a chain alone.
  int heated = 1;
  double heat = 0.1;
  int threads = 1;        // the budget (see above)
  std::int64_t seed = 1;  // chain i's stream: zorRandom::streamSeed(seed, i)
  long burnin = 10000;
  long thin = 10;
  long maxSteps = 1000000;
  long fixedSteps = -1;    // >= 0: exactly this many steps after the burn-in, no stopping rule
  long blockSteps = 1000;  // steps of one block (a multiple of thin is advised)
  double psrfLimit = 1.01;
  double essLimit = 200.0;
  double siteAgreementLimit = 0.5;  // in posterior sds of the site's rate
  double burninFraction = 0.0;      // of the samples, left out (see above)
  long treeThin = 1;                // posteriorSample::newick in every treeThin-th sample (0: in none)
  bool watchTreeLength = true;  // false when the tree is fixed: its length is then constant
  double startAlpha = 1.0;
  // A stop signal (interruption) does not cut a block short: the run ends
  // only where the observer's endHere() says, at a block boundary that can
  // be saved. Otherwise a signal ends the block under way, which is dropped.
  bool wholeBlocks = false;

  int chainThreads() const { return std::max(1, std::min(threads, chains)); }
  int engineThreads() const { return std::max(1, threads / std::max(1, chains)); }
};

// One sample of one chain: the state (steps since the start of the run) and
// the traced values.
struct posteriorSample {
  long state = 0;
  double logLikelihood = 0.0;
  double alpha = 0.0;
  double treeLength = 0.0;
  int matrix = 0;      // the matrix's index in the settings' matrices (0 when fixed)
  std::vector<double> parameters;  // the model's continuous parameters (posteriorChain::parameterLabels)
  std::string newick;  // the tree, one line, with lengths, ending with ";"; empty between treeThin
};

// How well the chains agree on the sites' mean rates, on the samples kept.
struct siteAgreement {
  bool watched = false;  // two chains or more, and a sample
  // The largest difference between two chains' posterior mean rates at a
  // site, in posterior sds of its rate (all chains' samples kept); NaN when
  // not watched.
  double largest = 0.0;
  double difference = 0.0;  // that difference, in units of rate
  int site = -1;            // that site (0-based alignment position), -1 when not watched
  bool passed = true;       // largest <= siteAgreementLimit (or not watched)
};

// The convergence figures of one watched quantity.
struct quantityDiagnostics {
  std::string name;  // "lnL", "alpha", "TL"
  bool watched = true;  // false: constant by construction; ess and psrf NaN
  double ess = 0.0;     // summed over the chains
  double psrf = 0.0;    // NaN when undefined (one chain, fewer than 2 samples)
  bool passed = false;  // within both limits
};

// Where the run stands after a block.
struct posteriorRunStatus {
  bool burnin = true;
  long steps = 0;                               // per chain, since the start
  long samples = 0;                             // per chain
  double logLikelihood = 0.0;                   // of chain 1
  double alpha = 0.0;                           // of chain 1
  std::vector<quantityDiagnostics> quantities;  // filled in the sampling phase
  siteAgreement sites;                          // filled in the sampling phase
  long retainedStart = 0;                       // the first sample kept
  bool converged = false;
};

// What the caller hears of the run, always on the calling thread.
class posteriorRunObserver {
public:
  virtual ~posteriorRunObserver() = default;
  // The samples of chain `chain` (0-based) taken in the last block, in order;
  // called for chain 0, 1, ... after every block.
  virtual void samples(int /*chain*/, const std::vector<posteriorSample>& /*taken*/) {}
  // After every block, when the samples have been handed over.
  virtual void blockDone(const posteriorRunStatus& /*status*/) {}
  // After blockDone: true ends the run here, at a block boundary where
  // every chain has made the same steps (to be saved, and continued later
  // by a run that loads it).
  virtual bool endHere(const posteriorRunStatus& /*status*/) { return false; }
};

class posteriorRun {
public:
  // sc: the alignment with gaps as missing data, which must outlive the run;
  // starts: one starting tree per chain (or one for every chain).
  posteriorRun(const sequenceContainer1G& sc, const stochasticProcess& model,
               const std::vector<dendrix_v1_0_0::tree>& starts, const posteriorSettings& chainSettings,
               const posteriorRunSettings& runSettings);
  ~posteriorRun();
  posteriorRun(const posteriorRun&) = delete;
  posteriorRun& operator=(const posteriorRun&) = delete;

  // Runs to the end (the stopping rule, the step limit or the fixed steps).
  // An error of any chain stops every chain and is thrown again here, once;
  // the observer has then had every complete block, and the traces and
  // status are those of the complete blocks, but the site posteriors may
  // hold part of the failed block and are no result. A stop flag that
  // becomes true ends the run within the current block, which is dropped.
  void run(posteriorRunObserver& observer, const std::atomic<bool>* stop = nullptr);

  const posteriorRunStatus& status() const { return _status; }
  const posteriorRunSettings& settings() const { return _settings; }
  int chains() const { return static_cast<int>(_chains.size()); }
  // The cold chain of chain i's group, the one sampled; the group itself.
  const posteriorChain& chain(int i) const { return _chains[static_cast<std::size_t>(i)]->cold(); }
  const heatedChainGroup& group(int i) const { return *_chains[static_cast<std::size_t>(i)]; }
  // The traces of chain i (one value per sample).
  const Vdouble& logLikelihoodTrace(int i) const { return _traces[static_cast<std::size_t>(i)].lnL; }
  const Vdouble& alphaTrace(int i) const { return _traces[static_cast<std::size_t>(i)].alpha; }
  const Vdouble& treeLengthTrace(int i) const { return _traces[static_cast<std::size_t>(i)].tl; }
  // When the chains average over matrices: each matrix's share of the kept
  // samples (from retainedStart()) of every chain (in the order of the settings' matrices), the
  // posterior probability of the matrix; empty otherwise.
  Vdouble matrixProbabilities() const;
  // The model's continuous parameters (posteriorChain::parameterLabels),
  // and the trace of parameter k of chain i.
  const std::vector<std::string>& parameterLabels() const { return _parameterLabels; }
  const Vdouble& parameterTrace(int i, std::size_t k) const { return _traces[static_cast<std::size_t>(i)].parameters[k]; }
  // The site posteriors are accumulated per pattern (distinct column):
  // columns of one pattern get the same increments at every sample, so one
  // accumulator serves them all. patternOfPosition(pos) is the pattern of an
  // alignment position, patternCount() their number.
  int patternCount() const { return static_cast<int>(_patternCount); }
  int patternOfPosition(int pos) const { return _patternOfPosition[static_cast<std::size_t>(pos)]; }
  // The first sample (per chain) that the results and the stopping rule
  // count: the samples before it are the first fraction left out.
  long retainedStart() const { return _plan.retainedStart(_status.samples); }
  // The site posteriors of chain i's samples kept, one per pattern.
  std::vector<siteRatePosterior> chainPatternPosteriors(int i) const;
  // Every chain's posteriors of the samples kept merged in chain order, one
  // per pattern.
  std::vector<siteRatePosterior> mergedPatternPosteriors() const;
  // The same, one per alignment position (a copy per column: for short
  // alignments).
  std::vector<siteRatePosterior> mergedSitePosteriors() const;
  // Per alignment position, the rate of its most probable category: the
  // categories are the equal-probability classes of the gamma distribution
  // (index k), their posterior probabilities summed over every sample of
  // every chain; the rate is the mean of category k's rate over the samples,
  // weighted by its probability. NaN before the first sample.
  Vdouble mostProbableCategoryRates() const;
  // The largest difference between two chains' posterior mean rates at one
  // site, and that site (0-based); NaN and -1 with fewer than two chains or
  // no sample.
  double largestChainDifference(int* site = nullptr) const;
  // The agreement of the chains on the sites' mean rates (see the stopping
  // rule).
  siteAgreement siteRateAgreement() const;
  // The splits of every chain's trees of the samples kept, merged in chain
  // order: their majority-rule consensus is the run's summary tree.
  dendrix_v1_0_0::splitTable mergedSplits() const;

  // The figures of the stopping rule for the current traces, computed on
  // every sample.
  std::vector<quantityDiagnostics> diagnostics() const;
  // Everything the run has made and accumulated, at a block boundary (from
  // the observer's calls after a block, or after run() returned at one): the
  // status, every chain (posteriorChain::save), the traces, the site
  // posteriors and category sums, and the stopping rule's running sums.
  // load() puts it into a run made with the same alignment, model, starting
  // trees and settings, which then goes on (run()) block for block as the
  // saved one would have, for any number of threads. A checkpoint of other
  // settings, or a damaged one, is refused with the reader's message.
  void save(checkpointWriter& out) const;
  void load(checkpointReader& in);

  // The blocks of the sampling phase so far whose verdict needed
  // diagnostics() (the others' were proven by the running sums, or did not
  // count).
  long batchChecks() const { return _batchChecks; }

private:
  struct trace {
    Vdouble lnL, alpha, tl;
    std::vector<int> matrix;  // when the chains average over matrices
    VVdouble parameters;      // per label of parameterLabels(), one value per sample
  };
  // The sums of one chain over one block of samples (burninBlocks).
  struct sampleBlock {
    std::size_t index = 0;
    std::vector<siteRatePosterior> sites;  // per pattern
    // Per pattern and category (pattern * K + k): the summed posterior
    // probability of the category and its summed rate * probability.
    Vdouble categoryMass;
    Vdouble categoryRateMass;
    dendrix_v1_0_0::splitTable splits;
  };
  // Advances chain i by `count` steps from step `from` (since the start),
  // sampling when past the burn-in; its samples go to pending[i].
  void advanceChain(int i, long from, long count, const std::atomic<bool>& stop);
  // verdict: the block's verdict counts (a block of the stopping rule, or
  // the last of fixed steps).
  void block(long from, long count, bool verdict, posteriorRunObserver& observer, const std::atomic<bool>* stop);
  // The figures after a block of the sampling phase: the running ones when
  // they prove the run short of the rule or the verdict does not count, else
  // diagnostics().
  std::vector<quantityDiagnostics> blockDiagnostics(bool verdict);

  const sequenceContainer1G& _sc;
  posteriorRunSettings _settings;
  std::vector<int> _patternOfPosition;
  std::vector<std::unique_ptr<heatedChainGroup>> _chains;  // one group per chain
  std::vector<trace> _traces;
  burninBlocks _plan;
  std::vector<std::string> _leafNames;
  std::size_t _patternCount = 0;
  // Per chain, the blocks of samples held, oldest first.
  std::vector<std::deque<sampleBlock>> _blocks;
  // Per chain, the rates and per-pattern probabilities of a sample, reused.
  std::vector<Vdouble> _sampleRates;
  std::vector<VVdouble> _sampleProbs;
  std::vector<std::vector<posteriorSample>> _pending;
  posteriorRunStatus _status;
  std::unique_ptr<convergenceCheck> _check;
  std::vector<std::string> _matrices;  // the settings' matrices (empty: fixed)
  std::vector<std::string> _parameterLabels;
  long _batchChecks = 0;
};

#endif
