#include "sampler/posteriorChain.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iomanip>
#include <limits>
#include <set>
#include <span>
#include <sstream>
#include <utility>

#include "common/checkpointFile.h"
#include "common/errorMsg.h"
#include "common/zorRandom.h"
#include "likelihood/likelihoodEngine.h"
#include "models/gammaDistribution.h"
#include "models/modelTable.h"
#include "sampler/interchangeMove.h"
#include "sampler/moveTable.h"
#include "sampler/modelParameterMoves.h"
#include "sampler/posteriorMove.h"
#include "sampler/posteriorState.h"
#include "trees/treeCheckpoint.h"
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

namespace {

// The same replacement model with a gamma of `categories` categories of
// shape alpha and global rate 1.
stochasticProcess withCategories(const stochasticProcess& model, double alpha, int categories) {
  gammaDistribution gamma(alpha, categories);
  gamma.setGlobalRate(1.0);
  if (const invariableSites* inv = modelSpecs::invariableOf(model)) {
    const invariableSites withInvariable(gamma, inv->proportion());
    return stochasticProcess(&withInvariable, model.getPijAccelerator());
  }
  return stochasticProcess(&gamma, model.getPijAccelerator());
}

}  // namespace

struct posteriorChain::state {
  state(const sequenceContainer1G& sc, const tree& start, const stochasticProcess& model,
        const posteriorSettings& settings, const std::shared_ptr<const sitePatterns>& patterns)
      : s(start, model), engine(sc, patterns, engineOptions(settings)) {}
  static likelihoodEngine::options engineOptions(const posteriorSettings& settings) {
    likelihoodEngine::options o;
    o.threads = settings.engineThreads;
    if (settings.engineThreadedWork >= 0.0) o.threadedWork = settings.engineThreadedWork;
    o.savingLevels = settings.savingLevels;
    o.singlePrecision = settings.singlePrecision;
    return o;
  }
  posteriorState s;
  likelihoodEngine engine;  // the likelihood of s.sp's categories
  std::vector<std::unique_ptr<posteriorMove>> moves;
  std::vector<double> weights;     // of moves, in their order
  std::vector<const moveRow*> rows;  // of moves, in their order
  std::vector<double> cumulative;  // cumulative weights of moves, in their order
  std::unique_ptr<posteriorPrior> branchPrior;
  std::unique_ptr<posteriorPrior> alphaPrior;
  std::vector<double> lengths;  // the branch lengths for branchPrior, reused
  std::vector<bool> inner;      // and whether each is an inner branch
  double logLikelihood = 0.0;  // of the current state under s.sp; valid once `exact`
  double logPrior = 0.0;
  bool exact = false;          // the engine holds the current state
  long steps = 0;
  VVdouble positionL;  // categoryLikelihoods' buffer, reused

  // The screen: the same model with fewer gamma categories, its own engine
  // and the current state's log-likelihood under it (null: no screen).
  std::unique_ptr<stochasticProcess> screenProcess;
  std::unique_ptr<likelihoodEngine> screenEngine;
  double screenLogLikelihood = 0.0;
  int screenMatrix = 0;   // the matrix of screenProcess, of s.matrices
  long screened = 0;      // proposals of the sampling that the screen judged
  long screenPassed = 0;  // and of those, the ones that passed it

  // The branch lengths' log prior, then alpha's constant and its kernel,
  // then the model's parameters': kappa's density 1 / (1 + kappa)^2 (that
  // of kappa / (1 + kappa) uniform on (0, 1)); the flat Dirichlet priors of
  // the simplexes and the uniform one of the proportion of invariable sites
  // are constants and add nothing.
  double computeLogPrior() {
    lengths.clear();
    inner.clear();
    for (const auto node : s.branches) {
      lengths.push_back(node->dis2father());
      inner.push_back(!node->isLeaf());
    }
    const double sum = branchPrior->branchLogDensity(lengths, inner);
    double total = sum + alphaPrior->logConstant() + alphaPrior->logKernel(s.alpha());
    if (const reversibleModel* m = s.model(); m != nullptr && m->exchangeabilityStructure() ==
                                                                  reversibleModel::exchangeabilities::kappa)
      total += -2.0 * std::log1p(m->kappa());
    return total;
  }

  // The screen's log-likelihood of the state as it is now (its alpha, and
  // its matrix when the chain averages over several, brought to the
  // state's first).
  double screenEvaluate() {
    if (screenMatrix != s.matrix()) {
      screenProcess = std::make_unique<stochasticProcess>(withCategories(s.sp, s.alpha(), screenGamma().categories()));
      screenMatrix = s.matrix();
    }
    // The model's parameters and the proportion of invariable sites, as
    // the state's.
    if (const reversibleModel* m = s.model(); m != nullptr) {
      reversibleModel& own = *modelSpecs::reversibleOf(*screenProcess);
      if (own.identity() != m->identity()) own = *m;
    }
    if (const invariableSites* inv = s.invariable(); inv != nullptr) {
      invariableSites& own = *modelSpecs::invariableOf(*screenProcess);
      if (own.proportion() != inv->proportion()) own.setProportion(inv->proportion());
    }
    gammaDistribution& gamma = screenGamma();
    if (gamma.getAlpha() != s.alpha()) gamma.setAlpha(s.alpha());
    return screenEngine->treeLogLikelihood(s.et, *screenProcess);
  }
  gammaDistribution& screenGamma() {
    invariableSites* inv = modelSpecs::invariableOf(*screenProcess);
    return *static_cast<gammaDistribution*>(inv != nullptr ? &inv->variable() : screenProcess->distr());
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
  dendrix_v1_0_0::rootToUnrootedTree(et);
  if (et.getRoot()->getNumberOfSons() < 3)
    errorMsg::reportError("The starting tree must be unrooted, with an inner node of three or more branches", 1);
  std::vector<tree::nodeP> nodes;
  et.getAllNodes(nodes, et.getRoot());
  for (const tree::nodeP node : nodes) {
    if (node->isRoot()) continue;
    const double x = node->dis2father();
    if (!(x >= 0.0) || !std::isfinite(x))
      errorMsg::reportError("Every branch of the starting tree needs a length of 0 or more", 1);
    // Lengths below the smallest the sampler allows start at it, above the
    // largest at that.
    node->setDisToFather(std::clamp(x, posteriorState::minBranchLength, posteriorState::maxBranchLength));
  }
  return et;
}

const stochasticProcess& checkedModel(const stochasticProcess& model, int categories) {
  const invariableSites* inv = modelSpecs::invariableOf(model);
  const auto* gamma = dynamic_cast<const gammaDistribution*>(inv != nullptr ? &inv->variable() : model.distr());
  if (gamma == nullptr || gamma->categories() != categories)
    errorMsg::reportError(
        "The sampler's process needs a gamma distribution of " + std::to_string(categories) + " categories", 1);
  return model;
}


}  // namespace

posteriorChain::posteriorChain(const sequenceContainer1G& sc, const stochasticProcess& model, const tree& start,
                               double startAlpha, std::int64_t streamSeed, const posteriorSettings& settings,
                               std::shared_ptr<const sitePatterns> patterns)
    : _stream(streamSeed) {
  if (!posteriorState::validAlpha(startAlpha)) errorMsg::reportError("The starting alpha must lie in [0.01, 100]", 1);
  if (settings.startInterchanges < 0)
    errorMsg::reportError("The number of starting interchanges cannot be negative", 1);
  if (settings.screenCategories < 0)
    errorMsg::reportError("The number of gamma categories of the screen cannot be negative", 1);
  _s = std::make_unique<state>(sc, checkedStart(sc, start), checkedModel(model, settings.categories), settings,
                               patterns);
  if (settings.alphaPrior->joint()) errorMsg::reportError("The prior of alpha must be a prior of one value", 1);
  _s->branchPrior = settings.branchPrior->clone();
  _s->alphaPrior = settings.alphaPrior->clone();
  _s->s.setAlpha(startAlpha);
  _s->s.gamma().setGlobalRate(1.0);
  if (settings.matrices.size() == 1)
    errorMsg::reportError("The sampler averages over two matrices or more, not one", 1);
  for (const std::string& name : settings.matrices) {
    _s->s.matrices.push_back(withCategories(
        *modelTable::makeProcess(modelTable::modelNamed(name), gammaDistribution(startAlpha, settings.categories)),
        startAlpha, settings.categories));
    _s->s.matrixNames.push_back(name);
  }
  // An average over matrices starts at the first.
  if (!_s->s.matrices.empty()) _s->s.sp = _s->s.matrices.front();
  if (settings.screenCategories > 0 && settings.screenCategories < settings.categories) {
    _s->screenProcess =
        std::make_unique<stochasticProcess>(withCategories(_s->s.sp, startAlpha, settings.screenCategories));
    _s->screenEngine = std::make_unique<likelihoodEngine>(sc, patterns, state::engineOptions(settings));
  }

  posteriorSettings withModel = settings;
  withModel.modelParameters = modelParametersOf(_s->s.sp);
  if (!settings.matrices.empty() && _s->s.model() != nullptr)
    errorMsg::reportError("The sampler averages over fixed matrices only", 1);
  double total = 0.0;
  for (const std::size_t i : presentMoves(withModel)) {
    const double weight = settings.weights.inTableOrder()[i];
    std::unique_ptr<posteriorMove> move = moveTable()[i].make();
    if (!(weight >= 0.0) || !std::isfinite(weight))
      errorMsg::reportError("The weight of the move \"" + move->name() + "\" must be 0 or more", 1);
    total += weight;
    _s->moves.push_back(std::move(move));
    _s->weights.push_back(weight);
    _s->rows.push_back(&moveTable()[i]);
    _s->cumulative.push_back(total);
  }
  if (!(total > 0.0)) errorMsg::reportError("The moves' weights must not all be 0", 1);

  const streamGuard guard(_stream);
  if (settings.startInterchanges > 0) {
    interchangeMove nni;
    for (int i = 0; i < settings.startInterchanges; ++i) {
      double logHastings = 0.0;
      nni.propose(_s->s, logHastings);
    }
  }
  if (_s->screenEngine) {
    // The burn-in runs on the screen alone; the engine takes over at the
    // first step of the sampling.
    _s->screenLogLikelihood = _s->screenEvaluate();
    _s->screenEngine->keep();
  } else {
    _s->logLikelihood = _s->engine.treeLogLikelihood(_s->s.et, _s->s.sp);
    _s->engine.keep();
    _s->exact = true;
  }
  _s->logPrior = _s->computeLogPrior();
}

posteriorChain::~posteriorChain() = default;

bool posteriorChain::step(bool adapting) {
  state& st = *_s;
  const double pick = zorRandom::giveUniformFraction() * st.cumulative.back();
  std::size_t m = 0;
  while (m + 1 < st.cumulative.size() && !(pick < st.cumulative[m])) ++m;
  // A move of weight 0 never wins: its cumulative weight equals its predecessor's.
  posteriorMove& move = *st.moves[m];
  ++st.steps;
  double logHastings = 0.0;
  const posteriorMove::outcome outcome = move.propose(st.s, logHastings);
  if (outcome != posteriorMove::outcome::proposed) {
    const bool accepted = outcome == posteriorMove::outcome::unchanged;
    move.record(accepted, adapting);
    return accepted;
  }
  const double newPrior = st.computeLogPrior();
  const double logPriorHastings = (newPrior - st.logPrior) + logHastings;
  // A likelihood that is not a number is never accepted.
  bool accepted = false;
  if (!st.screenEngine || (!adapting && move.changesEveryBranch())) {
    const double newL = st.engine.treeLogLikelihood(st.s.et, st.s.sp);
    const double logU = std::log(zorRandom::giveUniformFraction());
    accepted = logU < _heat * (newL - st.logLikelihood) + logPriorHastings;
    if (accepted) {
      st.logLikelihood = newL;
      st.engine.keep();
      // The screen follows the state: its likelihood of the new one.
      if (st.screenEngine) {
        st.screenLogLikelihood = st.screenEvaluate();
        st.screenEngine->keep();
      }
    }
  } else if (adapting) {
    // The burn-in: the screen's posterior alone.
    const double newScreenL = st.screenEvaluate();
    const double logU = std::log(zorRandom::giveUniformFraction());
    accepted = logU < _heat * (newScreenL - st.screenLogLikelihood) + logPriorHastings;
    if (accepted) {
      st.screenLogLikelihood = newScreenL;
      st.screenEngine->keep();
      st.exact = false;  // the engine's state is behind until the sampling
    }
  } else {
    // Two stages (delayed acceptance): the screen's posterior decides
    // first, as a Metropolis-Hastings step of its own; a proposal it passes
    // is accepted with probability min(1, r), r the ratio of the full
    // likelihood's change to the screen's. The product of the two stages
    // satisfies detailed balance for the full posterior, whatever the
    // screen, so the screen changes how fast the chain mixes, never what
    // it samples; it saves the full likelihood of most rejected proposals.
    // A heated chain raises both likelihoods to its heat alike, so the
    // product targets its tempered posterior just as well.
    ++st.screened;
    const double newScreenL = st.screenEvaluate();
    const double screenChange = newScreenL - st.screenLogLikelihood;
    const double logU = std::log(zorRandom::giveUniformFraction());
    if (logU < _heat * screenChange + logPriorHastings) {
      ++st.screenPassed;
      const double newL = st.engine.treeLogLikelihood(st.s.et, st.s.sp);
      const double logV = std::log(zorRandom::giveUniformFraction());
      accepted = logV < _heat * ((newL - st.logLikelihood) - screenChange);
      if (accepted) {
        st.logLikelihood = newL;
        st.screenLogLikelihood = newScreenL;
        st.engine.keep();
        st.screenEngine->keep();
      }
    }
  }
  if (accepted) {
    st.logPrior = newPrior;
  } else {
    move.restore(st.s);
  }
  move.record(accepted, adapting);
  return accepted;
}

void posteriorChain::computeExact() {
  state& st = *_s;
  if (st.exact) return;
  st.logLikelihood = st.engine.treeLogLikelihood(st.s.et, st.s.sp);
  st.engine.keep();
  st.exact = true;
}

long posteriorChain::advance(long count, bool adapting, const std::atomic<bool>* stop) {
  if (!adapting) computeExact();
  const streamGuard guard(_stream);
  long made = 0;
  while (made < count && (stop == nullptr || !stop->load())) {
    step(adapting);
    ++made;
  }
  return made;
}

void posteriorChain::setInverseTemperature(double beta) {
  if (!(beta > 0.0 && beta <= 1.0)) errorMsg::reportError("The inverse temperature of a chain must lie in (0, 1]", 1);
  _heat = beta;
}

double posteriorChain::targetLogLikelihood(bool adapting) const {
  return adapting && _s->screenEngine ? _s->screenLogLikelihood : _s->logLikelihood;
}

void posteriorChain::exchangeState(posteriorChain& other) {
  // The states trade places whole (tree, model, engines and their
  // likelihoods); what belongs to the chain goes back: its moves with their
  // step sizes and counts, its own counts. The settings, hence the weights
  // and priors, are the same in both.
  std::swap(_s, other._s);
  std::swap(_s->moves, other._s->moves);
  std::swap(_s->steps, other._s->steps);
  std::swap(_s->screened, other._s->screened);
  std::swap(_s->screenPassed, other._s->screenPassed);
}

long posteriorChain::steps() const { return _s->steps; }
double posteriorChain::logLikelihood() const { return _s->exact ? _s->logLikelihood : _s->screenLogLikelihood; }
long posteriorChain::screened() const { return _s->screened; }
long posteriorChain::screenPassed() const { return _s->screenPassed; }
double posteriorChain::logPrior() const { return _s->logPrior; }
double posteriorChain::alpha() const { return _s->s.alpha(); }
int posteriorChain::matrix() const { return _s->s.matrix(); }

std::vector<std::string> posteriorChain::parameterLabels() const {
  std::vector<std::string> labels;
  if (const reversibleModel* m = _s->s.model())
    for (const modelParameter& p : m->parameters()) labels.insert(labels.end(), p.labels.begin(), p.labels.end());
  if (_s->s.invariable() != nullptr) labels.emplace_back("pinv");
  return labels;
}

void posteriorChain::parameterValues(std::vector<double>& values) const {
  values.clear();
  if (const reversibleModel* m = _s->s.model())
    for (const modelParameter& p : m->parameters()) values.insert(values.end(), p.values.begin(), p.values.end());
  if (const invariableSites* inv = _s->s.invariable()) values.push_back(inv->proportion());
}

double posteriorChain::treeLength() const {
  double sum = 0.0;
  for (const auto node : _s->s.branches) sum += node->dis2father();
  return sum;
}

const tree& posteriorChain::currentTree() const { return _s->s.et; }

void posteriorChain::sitePosteriors(Vdouble& rates, VVdouble& probs) { posteriorsOf(false, rates, probs); }

void posteriorChain::patternPosteriors(Vdouble& rates, VVdouble& probs) { posteriorsOf(true, rates, probs); }

const sitePatterns& posteriorChain::patterns() const { return _s->engine.patterns(); }

void posteriorChain::posteriorsOf(bool byPattern, Vdouble& rates, VVdouble& probs) {
  computeExact();
  // The whole distribution of rates: with +I the zero-rate class first.
  const distribution& gamma = *_s->s.sp.distr();
  const int k = gamma.categories();
  rates.resize(static_cast<std::size_t>(k));
  for (int i = 0; i < k; ++i) rates[static_cast<std::size_t>(i)] = gamma.rates(i);
  // The current state is the kept one: its inner nodes are in the engine's
  // kept buffers, so only the root's likelihoods are computed here.
  [[maybe_unused]] const double logL =
      byPattern ? _s->engine.patternCategoryLikelihoods(_s->s.et, _s->s.sp, _s->positionL)
                : _s->engine.categoryLikelihoods(_s->s.et, _s->s.sp, _s->positionL);
  assert(logL == _s->logLikelihood);
  const VVdouble& L = _s->positionL;
  probs.resize(L.size());
  for (std::size_t pos = 0; pos < L.size(); ++pos) {
    probs[pos].resize(static_cast<std::size_t>(k));
    double sum = 0.0;
    for (int i = 0; i < k; ++i) {
      const double p = L[pos][static_cast<std::size_t>(i)] * gamma.ratesProb(i);
      probs[pos][static_cast<std::size_t>(i)] = p;
      sum += p;
    }
    for (double& p : probs[pos]) p /= sum;
  }
}

std::vector<posteriorChain::moveReport> posteriorChain::moves() const {
  std::vector<moveReport> out;
  for (const auto& move : _s->moves)
    out.push_back({move->name(), move->proposed(), move->accepted(), move->stepSize()});
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i].parameter = _s->rows[i]->parameter;
    out[i].weight = _s->weights[i];
  }
  return out;
}

void posteriorChain::save(checkpointWriter& out) const {
  const state& st = *_s;
  out.section("chain");
  out.putInt(_stream);
  out.putInt(st.steps);
  out.putInt(st.screened);
  out.putInt(st.screenPassed);
  dendrix_v1_0_0::treeCheckpoint::save(out, st.s.et);
  std::vector<std::int64_t> branchIds;
  for (const auto node : st.s.branches) branchIds.push_back(node->id());
  out.putInts(branchIds);
  out.putDouble(st.s.alpha());
  if (!st.s.matrices.empty()) out.putInt(st.s.matrix());
  if (const reversibleModel* m = st.s.model())
    for (const modelParameter& p : m->parameters()) out.putDoubles(p.values);
  if (const invariableSites* inv = st.s.invariable()) out.putDouble(inv->proportion());
  out.putDouble(st.logLikelihood);
  out.putDouble(st.logPrior);
  out.putBool(st.exact);
  out.putBool(st.screenEngine != nullptr);
  if (st.screenEngine) out.putDouble(st.screenLogLikelihood);
  out.putInt(static_cast<std::int64_t>(st.moves.size()));
  for (const auto& move : st.moves) move->save(out);
}

void posteriorChain::load(checkpointReader& in) {
  state& st = *_s;
  in.section("chain");
  _stream = in.getInt();
  st.steps = static_cast<long>(in.getInt(0, std::numeric_limits<long>::max(), "a chain's steps"));
  st.screened = static_cast<long>(in.getInt(0, std::numeric_limits<long>::max(), "a chain's screened proposals"));
  st.screenPassed = static_cast<long>(in.getInt(0, st.screened, "a chain's proposals that passed the screen"));
  tree loaded = dendrix_v1_0_0::treeCheckpoint::load(in);
  // The same leaves as the chain's own tree: the alignment's sequences.
  const auto leafNames = [](const tree& et) {
    std::vector<const tree::TreeNode*> leaves;
    et.getAllLeaves(leaves, et.getRoot());
    std::multiset<std::string> names;
    for (const auto* leaf : leaves) names.insert(leaf->name());
    return names;
  };
  if (leafNames(loaded) != leafNames(st.s.et)) in.damaged("a chain's tree has other leaves than the alignment");
  const std::vector<std::int64_t> branchIds = in.getInts();
  st.s.et = std::move(loaded);
  const std::vector<tree::nodeP> byId = dendrix_v1_0_0::treeCheckpoint::nodesById(st.s.et);
  if (branchIds.size() + 1 != static_cast<std::size_t>(st.s.et.getNodesNum()))
    in.damaged("a chain's tree has " + std::to_string(branchIds.size()) + " branches for " +
               std::to_string(st.s.et.getNodesNum()) + " nodes");
  st.s.branches.clear();
  for (const std::int64_t id : branchIds) {
    if (id < 0 || static_cast<std::size_t>(id) >= byId.size() || byId[static_cast<std::size_t>(id)] == nullptr ||
        byId[static_cast<std::size_t>(id)]->isRoot())
      in.damaged("a chain's branch names the node " + std::to_string(id));
    st.s.branches.push_back(byId[static_cast<std::size_t>(id)]);
  }
  const double alpha = in.getDouble();
  if (!posteriorState::validAlpha(alpha)) in.damaged("a chain's alpha is outside its support");
  st.s.setAlpha(alpha);
  if (!st.s.matrices.empty())
    st.s.setMatrix(static_cast<int>(in.getInt(0, st.s.matrixCount() - 1, "a chain's matrix")));
  if (reversibleModel* m = st.s.model()) {
    for (const modelParameter& p : m->parameters()) {
      const std::vector<double> values = in.getDoubles();
      if (values.size() != p.values.size()) in.damaged("a chain's " + p.name + " are not of this run's model");
      for (const double v : values)
        if (!(v >= p.lower && v <= p.upper)) in.damaged("a chain's " + p.name + " are outside their bounds");
      m->setSavedParameter(p.name, values);
    }
  }
  if (invariableSites* inv = st.s.invariable()) {
    const double p = in.getDouble();
    if (!(p >= 0.0 && p <= invariableSites::maximumProportion))
      in.damaged("a chain's proportion of invariable sites is outside its bounds");
    inv->setProportion(p);
  }
  st.logLikelihood = in.getDouble();
  st.logPrior = in.getDouble();
  st.exact = in.getBool();
  if (in.getBool() != (st.screenEngine != nullptr)) in.damaged("a chain's screen is not this run's");
  if (st.screenEngine) st.screenLogLikelihood = in.getDouble();
  if (in.getInt() != static_cast<std::int64_t>(st.moves.size())) in.damaged("a chain has another number of moves");
  for (const auto& move : st.moves) move->load(in);

  // The engines take the loaded state as their kept one; their
  // likelihoods must be the saved bits.
  const auto mismatch = [&](const char* what, double computed, double saved) {
    std::ostringstream text;
    text << std::setprecision(17) << "a chain's " << what << " is " << computed << " for the loaded state, and "
         << saved << " in the file (another alignment or model, or a damaged file)";
    in.damaged(text.str());
  };
  if (st.computeLogPrior() != st.logPrior) mismatch("log prior", st.computeLogPrior(), st.logPrior);
  if (st.exact) {
    const double logL = st.engine.treeLogLikelihood(st.s.et, st.s.sp);
    st.engine.keep();
    if (logL != st.logLikelihood) mismatch("log-likelihood", logL, st.logLikelihood);
  }
  if (st.screenEngine) {
    const double screenL = st.screenEvaluate();
    st.screenEngine->keep();
    if (screenL != st.screenLogLikelihood) mismatch("screen's log-likelihood", screenL, st.screenLogLikelihood);
  }
}
