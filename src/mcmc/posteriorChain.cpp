/*
 * Runs a Metropolis-Hastings chain over a tree with branch lengths and the gamma shape alpha. The
 * constructor checks its input, builds the state and evaluates the start; advance then repeats
 * step, which draws a move by weight, lets it change the state in place, and keeps or undoes the
 * change. The state's log-likelihood and log-prior, and the buffers the engine keeps, must always
 * describe the current tree and model, so they change together. Random draws come from the chain's
 * own stream, installed for the length of a call, so chains taking turns on a thread do not
 * disturb each other's sequences.
 */
#include "mcmc/posteriorChain.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <set>
#include <utility>

#include "common/errorMsg.h"
#include "common/zorRandom.h"
#include "likelihood/likelihoodEngine.h"
#include "mcmc/alphaMultiplier.h"
#include "mcmc/branchMultiplier.h"
#include "mcmc/interchangeMove.h"
#include "mcmc/posteriorMove.h"
#include "mcmc/posteriorState.h"
#include "mcmc/pruneRegraftMove.h"
#include "mcmc/treeLengthMultiplier.h"
#include "models/gammaDistribution.h"
#include "trees/treeUtil.h"

using dendrix_v1_0_0::tree;

// Installs the chain's stream on the calling thread and gives the thread its
// own state back when it goes, the chain keeping where its stream stopped.
class posteriorChain::streamGuard {
public:
  explicit streamGuard(std::int64_t& stream) : _stream(stream), _saved(zorRandom::r) { zorRandom::r = _stream; }
  streamGuard(const streamGuard&) = delete;
  streamGuard& operator=(const streamGuard&) = delete;
  ~streamGuard() {
    _stream = zorRandom::r;
    zorRandom::r = _saved;
  }

private:
  std::int64_t& _stream;
  std::int64_t _saved;
};

// All that a chain holds apart from its random stream. The alignment is held by pointer and read
// again when the engine is rebuilt, so it must outlive the chain.
struct posteriorChain::state {
  state(const sequenceContainer1G& sc, const tree& start, const stochasticProcess& model,
        const posteriorSettings& settings)
      : s(start, model), engine(sc, engineOptions(settings)), data(&sc), options(engineOptions(settings)) {}
  static likelihoodEngine::options engineOptions(const posteriorSettings& settings) {
    likelihoodEngine::options o;
    o.threads = settings.engineThreads;
    // A negative setting leaves the engine's own default in place.
    if (settings.engineThreadedWork >= 0.0) o.threadedWork = settings.engineThreadedWork;
    return o;
  }
  posteriorState s;
  likelihoodEngine engine;
  std::vector<std::unique_ptr<posteriorMove>> moves;
  std::vector<double> cumulative;  // cumulative weights of moves, in their order
  double branchMean = 0.1;
  double alphaMean = 1.0;
  const sequenceContainer1G* data;
  likelihoodEngine::options options;
  int samplingCategories = 0;  // the categories after the burn-in
  double logLikelihood = 0.0;
  double logPrior = 0.0;
  long steps = 0;
  VVdouble positionL;  // categoryLikelihoods' buffer, reused

  // Each branch exponential (mean m): -log m - x/m; alpha likewise.
  double computeLogPrior() const {
    // With a branch mean of 0.1, a branch of length 0.2 adds -log 0.1 - 2, about 0.303. The sum
    // does not depend on the number of gamma categories.
    double sum = 0.0;
    for (const auto node : s.branches) sum += -std::log(branchMean) - node->dis2father() / branchMean;
    return sum - std::log(alphaMean) - s.alpha() / alphaMean;
  }
};

namespace {

// The starting tree, checked against the alignment, unrooted.
tree checkedStart(const sequenceContainer1G& sc, const tree& start) {
  if (sc.numberOfSeqs() < 3) errorMsg::reportError("The sampler needs at least three sequences", 1);
  if (start.getRoot() == nullptr) errorMsg::reportError("The starting tree is empty", 1);
  tree et = start;
  std::vector<const tree::TreeNode*> leaves;
  et.getAllLeaves(leaves, et.getRoot());
  // Three tests together make the set of leaf names equal to the set of sequence names: each leaf
  // is looked up in the alignment, a name seen twice is refused, and then each sequence is looked
  // up among the leaves.
  std::set<std::string> seen;
  for (const tree::TreeNode* leaf : leaves) {
    if (sc.getId(leaf->name(), false) < 0)
      errorMsg::reportError(
          "The starting tree names the sequence \"" + leaf->name() + "\", which is not in the alignment", 1);
    if (!seen.insert(leaf->name()).second)
      errorMsg::reportError("The starting tree names the sequence \"" + leaf->name() + "\" at more than one leaf", 1);
  }
  for (const sequence& seq : sc) {
    if (seen.count(seq.name()) == 0)
      errorMsg::reportError("The sequence \"" + seq.name() + "\" is not a leaf of the starting tree", 1);
  }
  // Unrooting comes before the remaining checks, so that a start rooted on two sons gets its
  // chance to pass, and the lengths checked and clamped below are those of the tree the chain will
  // really use.
  dendrix_v1_0_0::rootToUnrootedTree(et);
  if (et.getRoot()->getNumberOfSons() < 3)
    errorMsg::reportError("The starting tree must be unrooted, with an inner node of three or more branches", 1);
  std::vector<tree::nodeP> nodes;
  et.getAllNodes(nodes, et.getRoot());
  for (const tree::nodeP node : nodes) {
    if (node->isRoot()) continue;
    const double x = node->dis2father();
    // Written as a negated comparison so that NaN is refused along with negative lengths.
    if (!(x >= 0.0) || !std::isfinite(x))
      errorMsg::reportError("Every branch of the starting tree needs a length of 0 or more", 1);
    // Lengths below the smallest the sampler allows start at it, above the
    // largest at that.
    node->setDisToFather(std::clamp(x, posteriorState::minBranchLength, posteriorState::maxBranchLength));
  }
  return et;
}

const stochasticProcess& checkedModel(const stochasticProcess& model, int categories) {
  // The cast gives null for any other distribution, so the category count is asked of a gamma
  // only.
  const auto* gamma = dynamic_cast<const gammaDistribution*>(model.distr());
  if (gamma == nullptr || gamma->categories() != categories)
    errorMsg::reportError(
        "The sampler's process needs a gamma distribution of " + std::to_string(categories) + " categories", 1);
  return model;
}

// The same replacement model with a gamma of `categories` categories of
// shape alpha and global rate 1.
stochasticProcess withCategories(const stochasticProcess& model, double alpha, int categories) {
  gammaDistribution gamma(alpha, categories);
  gamma.setGlobalRate(1.0);
  return stochasticProcess(&gamma, model.getPijAccelerator());
}

}  // namespace

posteriorChain::posteriorChain(const sequenceContainer1G& sc, const stochasticProcess& model, const tree& start,
                               double startAlpha, std::int64_t streamSeed, const posteriorSettings& settings)
    : _stream(streamSeed) {
  // The negated comparisons also catch NaN. The prior divides by both means and takes their
  // logarithms, so zero cannot be let through either.
  if (!(settings.branchLengthPriorMean > 0.0) || !std::isfinite(settings.branchLengthPriorMean) ||
      !(settings.alphaPriorMean > 0.0) || !std::isfinite(settings.alphaPriorMean))
    errorMsg::reportError("The means of the priors must be positive", 1);
  if (!posteriorState::validAlpha(startAlpha)) errorMsg::reportError("The starting alpha must lie in [0.01, 100]", 1);
  if (settings.startInterchanges < 0)
    errorMsg::reportError("The number of starting interchanges cannot be negative", 1);
  if (settings.burninCategories < 0)
    errorMsg::reportError("The number of gamma categories of the burn-in cannot be negative", 1);
  // Zero means the burn-in uses the sampling count, and a larger number is cut to it: with 4
  // sampling categories, a setting of 2 gives 2, while 0 or 8 gives 4.
  const int burninCategories =
      settings.burninCategories > 0 ? std::min(settings.burninCategories, settings.categories) : settings.categories;
  _s = std::make_unique<state>(sc, checkedStart(sc, start),
                               withCategories(checkedModel(model, settings.categories), startAlpha, burninCategories),
                               settings);
  _s->samplingCategories = settings.categories;
  _s->branchMean = settings.branchLengthPriorMean;
  _s->alphaMean = settings.alphaPriorMean;
  _s->s.setAlpha(startAlpha);
  _s->s.gamma().setGlobalRate(1.0);

  // The order of this list decides which move a given random number picks, so reordering it
  // changes the run for the same seed. The array is const, so its moves cannot be moved out and
  // the chain takes clones.
  const std::pair<std::unique_ptr<posteriorMove>, double> list[] = {
      {std::make_unique<branchMultiplier>(), settings.branchWeight},
      {std::make_unique<treeLengthMultiplier>(), settings.treeLengthWeight},
      {std::make_unique<interchangeMove>(), settings.nniWeight},
      {std::make_unique<alphaMultiplier>(), settings.alphaWeight},
      {std::make_unique<pruneRegraftMove>(), settings.sprWeight}};
  double total = 0.0;
  for (const auto& [move, weight] : list) {
    if (!(weight >= 0.0) || !std::isfinite(weight))
      errorMsg::reportError("The weight of the move \"" + move->name() + "\" must be 0 or more", 1);
    total += weight;
    _s->moves.push_back(move->clone());
    _s->cumulative.push_back(total);
  }
  if (!(total > 0.0)) errorMsg::reportError("The moves' weights must not all be 0", 1);

  const streamGuard guard(_stream);
  // These interchanges scatter the starting topology: each is applied with no acceptance test and
  // its Hastings term is ignored. They use a separate move object, not one of those that moves()
  // reports, and must precede the first likelihood, which would otherwise describe another tree.
  if (settings.startInterchanges > 0) {
    interchangeMove nni;
    for (int i = 0; i < settings.startInterchanges; ++i) {
      double logHastings = 0.0;
      nni.propose(_s->s, logHastings);
    }
  }
  _s->logLikelihood = _s->engine.treeLogLikelihood(_s->s.et, _s->s.sp);
  _s->engine.keep();
  _s->logPrior = _s->computeLogPrior();
}

// Defined here because destroying the unique_ptr needs the complete type of state.
posteriorChain::~posteriorChain() = default;

// Draws from whatever stream is installed on the thread, so the caller must hold a streamGuard, as
// advance does.
bool posteriorChain::step(bool adapting) {
  state& st = *_s;
  // Weights 3, 1, 0, 1 give cumulative values 3, 4, 4, 5: a pick of 3.5 stops at the second move,
  // and a pick of 4 passes the third and takes the fourth.
  const double pick = zorRandom::giveUniformFraction() * st.cumulative.back();
  std::size_t m = 0;
  while (m + 1 < st.cumulative.size() && !(pick < st.cumulative[m])) ++m;
  // A move of weight 0 never wins: its cumulative weight equals its predecessor's.
  posteriorMove& move = *st.moves[m];
  ++st.steps;
  double logHastings = 0.0;
  const posteriorMove::outcome outcome = move.propose(st.s, logHastings);
  // With nothing to evaluate, the step still counts, as accepted for unchanged and as rejected
  // otherwise. Neither restore nor the engine is called here, so the move must itself have left
  // the state as it found it.
  if (outcome != posteriorMove::outcome::proposed) {
    const bool accepted = outcome == posteriorMove::outcome::unchanged;
    move.record(accepted, adapting);
    return accepted;
  }
  // The acceptance test works in logarithms. If the log-likelihood falls by 2, the log-prior rises
  // by 0.5 and logHastings is 0.3, the sum is -1.2 and the change is accepted when the uniform
  // number is below about 0.30.
  const double newL = st.engine.treeLogLikelihood(st.s.et, st.s.sp);
  const double newPrior = st.computeLogPrior();
  const double logU = std::log(zorRandom::giveUniformFraction());
  // A likelihood that is not a number is never accepted.
  const bool accepted = logU < (newL - st.logLikelihood) + (newPrior - st.logPrior) + logHastings;
  if (accepted) {
    st.logLikelihood = newL;
    st.logPrior = newPrior;
    st.engine.keep();
  } else {
    // The engine was not told to keep the refused evaluation, so its kept buffers still belong to
    // the state that restore brings back.
    move.restore(st.s);
  }
  move.record(accepted, adapting);
  return accepted;
}

// Ends the cheaper burn-in model, carrying alpha over. The change is one way: a later adapting
// call stays on the sampling categories.
void posteriorChain::useSamplingCategories() {
  state& st = *_s;
  if (st.s.gamma().categories() == st.samplingCategories) return;
  st.s.sp = withCategories(st.s.sp, st.s.alpha(), st.samplingCategories);
  // A fresh engine: nothing of the burn-in's buffers is reused.
  st.engine = likelihoodEngine(*st.data, st.options);
  // The old value came from another number of categories and could not be compared with new
  // proposals. The log-prior stays valid, as neither branch lengths nor alpha changed.
  st.logLikelihood = st.engine.treeLogLikelihood(st.s.et, st.s.sp);
  st.engine.keep();
}

// The stop flag is read between steps, so a step is never left half done, and the return value may
// be less than count. A call that is not adapting switches the categories even if it then makes no
// step.
long posteriorChain::advance(long count, bool adapting, const std::atomic<bool>* stop) {
  if (!adapting) useSamplingCategories();
  const streamGuard guard(_stream);
  long made = 0;
  while (made < count && (stop == nullptr || !stop->load())) {
    step(adapting);
    ++made;
  }
  return made;
}

long posteriorChain::steps() const { return _s->steps; }
double posteriorChain::logLikelihood() const { return _s->logLikelihood; }
double posteriorChain::logPrior() const { return _s->logPrior; }
double posteriorChain::alpha() const { return _s->s.alpha(); }

double posteriorChain::treeLength() const {
  double sum = 0.0;
  for (const auto node : _s->s.branches) sum += node->dis2father();
  return sum;
}

// The reference shows the live tree, which later steps change; copy it to keep a sample.
const tree& posteriorChain::currentTree() const { return _s->s.et; }

// Gives, for each position, the probability of each rate category by Bayes' rule. During a burn-in
// with fewer categories, the results have that smaller size.
void posteriorChain::sitePosteriors(Vdouble& rates, VVdouble& probs) {
  const gammaDistribution& gamma = _s->s.gamma();
  const int k = gamma.categories();
  rates.resize(static_cast<std::size_t>(k));
  for (int i = 0; i < k; ++i) rates[static_cast<std::size_t>(i)] = gamma.rates(i);
  // The current state is the kept one: its inner nodes are in the engine's
  // kept buffers, so only the root's likelihoods are computed here.
  [[maybe_unused]] const double logL = _s->engine.categoryLikelihoods(_s->s.et, _s->s.sp, _s->positionL);
  assert(logL == _s->logLikelihood);
  const VVdouble& L = _s->positionL;
  probs.resize(L.size());
  for (std::size_t pos = 0; pos < L.size(); ++pos) {
    probs[pos].resize(static_cast<std::size_t>(k));
    double sum = 0.0;
    for (int i = 0; i < k; ++i) {
      // Likelihoods 0.02 and 0.06 with category probabilities of 0.5 give 0.01 and 0.03, which the
      // division by their sum 0.04 turns into 0.25 and 0.75.
      const double p = L[pos][static_cast<std::size_t>(i)] * gamma.ratesProb(i);
      probs[pos][static_cast<std::size_t>(i)] = p;
      sum += p;
    }
    for (double& p : probs[pos]) p /= sum;
  }
}

// Reports in the order of the constructor's list, including moves of weight 0.
std::vector<posteriorChain::moveReport> posteriorChain::moves() const {
  std::vector<moveReport> out;
  for (const auto& move : _s->moves)
    out.push_back({move->name(), move->proposed(), move->accepted(), move->stepSize()});
  return out;
}
