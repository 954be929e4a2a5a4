#ifndef VANTREL_SAMPLER_POSTERIORCHAIN_H
#define VANTREL_SAMPLER_POSTERIORCHAIN_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/definitions.h"
#include "models/stochasticProcess.h"
#include "sampler/posteriorSettings.h"
#include "sequences/sequenceContainer1G.h"
#include "trees/tree.h"

class checkpointReader;
class checkpointWriter;
class likelihoodEngine;
class sitePatterns;
class posteriorMove;

// A Metropolis-Hastings sampler of the posterior of an unrooted tree (topology
// and branch lengths) and the gamma shape alpha, for one alignment under a
// fixed replacement model with a discrete gamma distribution of rates, with
// proper priors: the settings' branchPrior on the branch lengths (by default
// each exponential of mean 0.1), their alphaPrior on alpha (by default
// exponential of mean 1), all topologies equally likely. Each step draws one move (see posteriorMove)
// from the settings' weights and accepts it when
//   log u < beta dlogL + dlogPrior + log Hastings
// (beta the inverse temperature, 1 unless the chain is heated);
// a rejected move leaves the state bit for bit as it was.
//
// The chain owns its random stream: its zorRandom state is installed on the
// calling thread for the duration of every call that draws (construction,
// advance) and the thread's own state restored afterwards, so the results
// depend only on the seed and the sequence of calls, not on the thread.
class posteriorChain {
public:
  // sc: the alignment (gaps already missing data), which must outlive the
  // chain; model: its process, whose distribution is a gammaDistribution of
  // settings.categories categories (the chain keeps its own copies); start:
  // an unrooted starting tree, every branch with a length, leaves named as
  // sequences; streamSeed: the seed of this chain's own random stream.
  // patterns: sitePatterns(sc), made once and shared read-only by the
  // chains of a run; null: the chain's engines make their own.
  posteriorChain(const sequenceContainer1G& sc, const stochasticProcess& model, const dendrix_v1_0_0::tree& start,
                 double startAlpha, std::int64_t streamSeed, const posteriorSettings& settings,
                 std::shared_ptr<const sitePatterns> patterns = nullptr);
  posteriorChain(const posteriorChain&) = delete;
  posteriorChain& operator=(const posteriorChain&) = delete;
  ~posteriorChain();

  // Makes up to `count` steps (stops early when *stop becomes true, checked
  // between steps); while `adapting` the moves' step sizes are tuned (burn-in
  // only), otherwise they are frozen. Returns the steps made.
  //
  // With a screen (settings.screenCategories between 1 and categories - 1)
  // the adapting steps run on the screen's likelihood alone, and every
  // later step decides in two stages, the screen first (see step()).
  long advance(long count, bool adapting, const std::atomic<bool>* stop = nullptr);
  long steps() const;  // steps made since construction
  // Of the current state: under settings.categories, or under the screen's
  // categories while only the screen has computed it (during a screened
  // burn-in).
  double logLikelihood() const;
  // Proposals of the non-adapting steps the screen judged, and passed.
  long screened() const;
  long screenPassed() const;
  double logPrior() const;
  double alpha() const;
  // The current matrix: its index in settings.matrices (0 when the matrix
  // is fixed).
  int matrix() const;
  // The model's continuous parameters, one label per value as the chain
  // logs name them: GTR's "r(A<->C)" ... "r(G<->T)", the frequencies
  // "pi(A)" ... "pi(T)", "kappa", then "pinv" with +I; none for a fixed
  // matrix without +I. parameterValues gives their values now, in that order.
  std::vector<std::string> parameterLabels() const;
  void parameterValues(std::vector<double>& values) const;
  double treeLength() const;  // sum of branch lengths
  const dendrix_v1_0_0::tree& currentTree() const;
  // The site posteriors of the current state: rates[k] the K category rates
  // of the gamma distribution (mean 1, not rescaled), probs[pos][k] the
  // posterior probability of category k at alignment position pos.
  void sitePosteriors(Vdouble& rates, VVdouble& probs);
  // The same with one row per distinct column (patterns()): the rows of
  // every position of a pattern are the same bits, computed once.
  void patternPosteriors(Vdouble& rates, VVdouble& probs);
  // The alignment's distinct columns, as the chain's likelihood sees them.
  const sitePatterns& patterns() const;
  // Every move of moveTable, in its order, with its weight in this chain.
  struct moveReport {
    std::string name;
    long proposed;
    long accepted;
    double stepSize;
    std::string parameter = {};
    double weight = 0.0;
  };
  std::vector<moveReport> moves() const;

  // The zorRandom state of the chain's own stream.
  std::int64_t streamState() const { return _stream; }

  // Heating (see heatedChainGroup): the chain's target is likelihood^beta x
  // prior, beta its inverse temperature in (0, 1] (1, the default: the
  // posterior). Every likelihood ratio of a step, the screen's too, is
  // raised to beta; the prior and the Hastings factor are not.
  void setInverseTemperature(double beta);
  double inverseTemperature() const { return _heat; }
  // The log-likelihood that the target raises to beta in this phase: the
  // screen's while a screened chain adapts, the full one otherwise (after
  // advance(..., false), which makes it exact).
  double targetLogLikelihood(bool adapting) const;
  // Trades the sampled state (tree, alpha, model, the engines and the
  // likelihoods and prior of the state) with another chain of the same
  // alignment, model and settings. Each chain keeps its moves (step sizes
  // and counts), its steps and screen's counts, its stream and its heat.
  void exchangeState(posteriorChain& other);

  // The chain's whole state in a checkpoint, between two steps: the tree
  // node for node and the order of its branches, alpha, the log-likelihoods
  // and prior of the state (their bits), the steps and the screen's counts,
  // every move's counts and step size, and the position of its random
  // stream. load() puts what save() wrote into a chain made with the same
  // alignment, model and settings; it then goes on step for step as the
  // saved chain would have. The likelihoods are computed anew from the
  // loaded state and must give the saved bits, or the checkpoint is refused
  // (another alignment or model, or a damaged file).
  void save(checkpointWriter& out) const;
  void load(checkpointReader& in);

private:
  class streamGuard;
  struct state;

  bool step(bool adapting);
  // The posteriors of the current state's rows of L (positions or patterns).
  void posteriorsOf(bool byPattern, Vdouble& rates, VVdouble& probs);
  void computeExact();

  std::unique_ptr<state> _s;
  std::int64_t _stream;
  double _heat = 1.0;
};

#endif
