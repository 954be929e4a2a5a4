/*
 * Climbs the likelihood of one tree, edited in place, by passes over branch lengths, the gamma
 * shape, interchanges of neighbouring subtrees and regrafts of pruned ones. A pass tries a change,
 * evaluates it, and either keeps it as the new reference or puts the old links and values back.
 * The reference is _report.logLikelihood, the value of the last kept state, which later trials are
 * compared with. Halt checks fall between trials, where the tree is whole; the driver at the end
 * orders the passes and decides when to stop.
 */
#include "search/treeSearch.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_map>
#include <vector>

#include "common/errorMsg.h"
#include "common/numRec.h"
#include "likelihood/likelihoodEngine.h"
#include "models/gammaDistribution.h"

using dendrix_v1_0_0::tree;

namespace {

constexpr double shortestBranch = 1e-8;
constexpr double longestBranch = 100.0;
constexpr double smallestAlpha = 0.01;
constexpr double largestAlpha = 100.0;
// A change is kept when it raises the log-likelihood by more than this.
constexpr double leastGain = 1e-4;
// Brent's tolerance is relative to the abscissa: the logarithms are shifted
// by this much so that a relative tolerance of 2.5e-5 holds the log of a
// length (or of alpha) to about 1e-3 wherever it lies.
constexpr double logShift = 40.0;
// The log of 1e-8 is -18.4, shifted 21.6, which gives a tolerance of 5.4e-4; the log of 100 shifts
// to 44.6 and gives 1.1e-3. Unshifted, a length near 1 has a log near 0 and the relative tolerance
// would all but vanish.
constexpr double relativeTolerance = 2.5e-5;
// A regraft whose place, its branches not yet optimised, is within this of
// the current log-likelihood has them optimised.
constexpr double regraftMargin = 2.0;

gammaDistribution& gammaOf(stochasticProcess& sp) {
  auto* gamma = dynamic_cast<gammaDistribution*>(sp.distr());
  if (gamma == nullptr) errorMsg::reportError("treeSearch: the model's rates must follow a discrete gamma");
  return *gamma;
}

std::size_t indexAmongSons(const tree::TreeNode* father, const tree::TreeNode* son) {
  // son must be among father's sons; otherwise this is sons.size(), one past the last.
  return static_cast<std::size_t>(std::find(father->sons.begin(), father->sons.end(), son) - father->sons.begin());
}

// Each node takes its subtree and branch length along. Neither may be an ancestor of the other, or
// the links would form a cycle. A second call with the same two nodes puts both back at their old
// places in the lists.
void swapSons(tree::TreeNode* a, tree::TreeNode* b) {
  tree::TreeNode* fa = a->father();
  tree::TreeNode* fb = b->father();
  fa->sons[indexAmongSons(fa, a)] = b;
  fb->sons[indexAmongSons(fb, b)] = a;
  a->setFather(fb);
  b->setFather(fa);
}

// The branches (by their lower node) of the tree joined at c and g within
// `radius` branches of the branch c-g: a branch counts one more than the
// nearer of its ends, the ends of c-g counting 0. Breadth first, sons in
// order, so the list is the same on every run.
std::vector<tree::TreeNode*> branchesNear(tree::TreeNode* c, tree::TreeNode* g, int radius) {
  // Both ends start as visited, so the branch c-g itself is never listed.
  std::unordered_map<const tree::TreeNode*, int> distance{{c, 0}, {g, 0}};
  std::deque<tree::TreeNode*> queue{c, g};
  std::vector<tree::TreeNode*> found;
  while (!queue.empty()) {
    tree::TreeNode* x = queue.front();
    queue.pop_front();
    const int d = distance[x];
    std::vector<tree::TreeNode*> neighbours(x->sons.begin(), x->sons.end());
    if (x->father() != nullptr) neighbours.push_back(x->father());
    for (tree::TreeNode* y : neighbours) {
      if (distance.count(y) != 0) continue;
      // the branch x-y lies d + 1 away
      if (d + 1 > radius) continue;
      distance[y] = d + 1;
      // A branch goes by its lower node: y when the step went down, x when it went up to x's
      // father.
      found.push_back(y->father() == x ? y : x);
      queue.push_back(y);
    }
  }
  return found;
}

}  // namespace

treeSearch::treeSearch(const sequenceContainer1G& sc, const stochasticProcess& model, const tree& start,
                       const treeSearchSettings& settings)
    : _sc(sc), _tree(start), _process(model), _settings(settings) {
  gammaOf(_process).setGlobalRate(1.0);
  std::vector<tree::nodeP> nodes;
  _tree.getAllNodes(nodes, _tree.getRoot());
  for (tree::nodeP node : nodes) {
    if (node->isRoot()) continue;
    const double length = node->dis2father();
    // The finite test comes first because the clamp would not catch a NaN. The lower bound keeps
    // lengths above 0, since the line search takes their logarithm.
    node->setDisToFather(std::clamp(std::isfinite(length) ? length : 0.1, shortestBranch, longestBranch));
  }
  likelihoodEngine::options opt;
  opt.threads = std::max(1, settings.engineThreads);
  if (settings.engineThreadedWork >= 0.0) opt.threadedWork = settings.engineThreadedWork;
  opt.savingLevels = std::max(0, settings.savingLevels);
  _engine = std::make_unique<likelihoodEngine>(sc, opt);
  // Kept at once, so that the first pass has a log-likelihood to compare with.
  const double first = evaluate();
  keepCurrent(first);
  _report.startLogLikelihood = first;
  _report.alpha = alpha();
}

treeSearch::~treeSearch() = default;

double treeSearch::alpha() const {
  return dynamic_cast<const gammaDistribution&>(*_process.distr()).getAlpha();
}

bool treeSearch::halted() const {
  // A limit of 0 or less means no limit, but an interrupt still counts.
  return _interrupted || (_settings.evaluationLimit > 0 && _report.evaluations >= _settings.evaluationLimit);
}

double treeSearch::evaluate() {
  // The stop flag is only noted here and the evaluation still runs, so a line search under way
  // finishes before a halted() check ends the pass.
  if (_stop != nullptr && _stop->load()) _interrupted = true;
  ++_report.evaluations;
  return _engine->treeLogLikelihood(_tree, _process);
}

// To be called only while the engine's last evaluation is that of the tree and alpha as they
// stand.
void treeSearch::keepCurrent(double logLikelihood) {
  _engine->keep();
  _report.logLikelihood = logLikelihood;
}

void treeSearch::announce(const std::string& phase) {
  _report.phase = phase;
  _report.alpha = alpha();
  if (_progress) _progress(_report);
}

// Leaves node's branch at the length found, the engine's last evaluation
// that of the tree with it; returns its log-likelihood.
double treeSearch::lineSearchBranch(nodeP node) {
  const double start = std::log(node->dis2father());
  // Three log units either way is a factor of about 20: from a length of 0.1 the search covers
  // about 0.005 to 2.
  const double low = std::max(std::log(shortestBranch), start - 3.0);
  const double high = std::min(std::log(longestBranch), start + 3.0);
  const auto minusLogL = [&](double shifted) {
    node->setDisToFather(std::exp(shifted - logShift));
    return -evaluate();
  };
  double best = start + logShift;
  brent(low + logShift, start + logShift, high + logShift, minusLogL, relativeTolerance, &best);
  // Brent's last trial need not be its best point, so the best length is set and evaluated again.
  node->setDisToFather(std::exp(best - logShift));
  return evaluate();
}

bool treeSearch::optimiseBranchLengths() {
  std::vector<tree::nodeP> nodes;
  _tree.getAllNodes(nodes, _tree.getRoot());
  for (tree::nodeP node : nodes) {
    if (node->isRoot()) continue;
    if (halted()) break;
    const double before = node->dis2father();
    const double found = lineSearchBranch(node);
    // No least gain is asked here, unlike for a change of topology: an equal value is kept too.
    if (found >= _report.logLikelihood) {
      keepCurrent(found);
    } else {
      node->setDisToFather(before);
    }
  }
  return !_interrupted;
}

bool treeSearch::optimiseAlpha() {
  gammaDistribution& gamma = gammaOf(_process);
  // With a single category alpha does not affect the rates. Reaching the evaluation limit still
  // returns true; only an interrupt gives false.
  if (gamma.categories() < 2 || halted()) return !_interrupted;
  const double before = gamma.getAlpha();
  const double start = std::log(std::clamp(before, smallestAlpha, largestAlpha));
  const auto minusLogL = [&](double shifted) {
    gamma.setAlpha(std::exp(shifted - logShift));
    return -evaluate();
  };
  double best = start + logShift;
  // Unlike a branch's, this bracket is the whole allowed range wherever alpha starts.
  brent(std::log(smallestAlpha) + logShift, start + logShift, std::log(largestAlpha) + logShift, minusLogL,
        relativeTolerance, &best);
  gamma.setAlpha(std::exp(best - logShift));
  const double found = evaluate();
  if (found >= _report.logLikelihood) {
    keepCurrent(found);
  } else {
    gamma.setAlpha(before);
  }
  return !_interrupted;
}

bool treeSearch::interchangeRound() {
  std::vector<tree::nodeP> nodes;
  // The list is taken once; the swaps relink nodes without creating or deleting them, so its
  // pointers stay valid while fathers and sons are read afresh at each visit.
  _tree.getAllNodes(nodes, _tree.getRoot());
  for (tree::nodeP v : nodes) {
    if (halted()) break;
    if (v->isRoot() || v->getNumberOfSons() < 2) continue;
    tree::TreeNode* u = v->father();
    tree::TreeNode* sibling = u->getSon(0) == v ? u->getSon(1) : u->getSon(0);
    // A copy, because the swaps write to v->sons during the loop.
    const std::vector<tree::TreeNode*> below(v->sons.begin(), v->sons.end());
    const double length = v->dis2father();
    for (tree::TreeNode* b : below) {
      swapSons(sibling, b);
      const double found = lineSearchBranch(v);
      if (found > _report.logLikelihood + leastGain) {
        keepCurrent(found);
        ++_report.interchangesTaken;
        // After a kept swap, sibling and below no longer describe the tree around v.
        break;
      }
      // Undoes the swap; of the lengths, only v's was changed by the search.
      swapSons(b, sibling);
      v->setDisToFather(length);
      if (halted()) break;
    }
  }
  return !_interrupted;
}

bool treeSearch::regraftRound() {
  std::vector<tree::nodeP> nodes;
  _tree.getAllNodes(nodes, _tree.getRoot());
  for (tree::nodeP s : nodes) {
    if (halted()) break;
    if (s->isRoot()) continue;
    tree::TreeNode* p = s->father();
    // Pruning needs a g above p to join c to, and exactly two sons so that c alone is left when s
    // goes.
    if (p->isRoot() || p->getNumberOfSons() != 2) continue;
    tree::TreeNode* g = p->father();
    tree::TreeNode* c = p->getSon(0) == s ? p->getSon(1) : p->getSon(0);
    const double a = c->dis2father();
    const double b = p->dis2father();
    // The places are saved so that an undone prune also restores the order of the sons.
    const std::size_t pIndex = indexAmongSons(g, p);
    const std::size_t cIndex = indexAmongSons(p, c);
    // prune: c takes p's place
    g->sons[pIndex] = c;
    c->setFather(g);
    c->setDisToFather(std::min(a + b, longestBranch));
    // Puts p, with s still below it, on the branch above t; t fills the slot c had among p's sons.
    const auto regraft = [&](tree::TreeNode* t, double lower, double upper) {
      tree::TreeNode* f = t->father();
      f->sons[indexAmongSons(f, t)] = p;
      p->setFather(f);
      p->sons[cIndex] = t;
      t->setFather(p);
      t->setDisToFather(lower);
      p->setDisToFather(upper);
    };
    // Takes p off again but leaves its own links stale: the next regraft or the final restore
    // overwrites them.
    const auto unregraft = [&](tree::TreeNode* t, double x) {
      tree::TreeNode* f = p->father();
      f->sons[indexAmongSons(f, p)] = t;
      t->setFather(f);
      t->setDisToFather(x);
    };
    tree::TreeNode* bestPlace = nullptr;
    double bestValue = -INFINITY;
    // Listed after the prune, so p and the subtree of s cannot be reached, and the joined branch,
    // which would give the old topology back, is left out. Each trial is undone, so the list stays
    // valid.
    for (tree::TreeNode* t : branchesNear(c, g, _settings.regraftRadius)) {
      const double x = t->dis2father();
      // For x below 2e-8 the two halves add up to more than x, so x itself is what gets restored.
      const double half = std::max(x / 2.0, shortestBranch);
      regraft(t, half, half);
      const double value = evaluate();
      unregraft(t, x);
      if (value > bestValue) {
        bestValue = value;
        bestPlace = t;
      }
      if (halted()) break;
    }
    bool taken = false;
    // With a current value of -1000, a best place at -1001.5 is optimised and one at -1003 is
    // dropped.
    if (bestPlace != nullptr && !halted() && bestValue > _report.logLikelihood - regraftMargin) {
      const double x = bestPlace->dis2father();
      const double half = std::max(x / 2.0, shortestBranch);
      const double sLength = s->dis2father();
      regraft(bestPlace, half, half);
      double found = bestValue;
      // The three branches that meet at p, one after another, each search starting from the
      // lengths the last one left; found ends as the value with all three set.
      for (tree::TreeNode* branch : {bestPlace, p, s}) found = lineSearchBranch(branch);
      if (found > _report.logLikelihood + leastGain) {
        keepCurrent(found);
        ++_report.regraftsTaken;
        taken = true;
      } else {
        s->setDisToFather(sLength);
        // Must come before p is linked back to g, since it finds the place through p's present
        // father.
        unregraft(bestPlace, x);
      }
    }
    if (!taken) {
      // back to where it was
      g->sons[pIndex] = p;
      p->setFather(g);
      p->sons[cIndex] = c;
      c->setFather(p);
      c->setDisToFather(a);
      p->setDisToFather(b);
    }
  }
  return !_interrupted;
}

bool treeSearch::run() {
  _ending = "round limit";
  for (int round = 0; round < _settings.maxRounds; ++round) {
    const double before = _report.logLikelihood;
    // The passes return false only on an interrupt, which ends the run without the closing pass.
    if (!optimiseBranchLengths()) return false;
    announce("branch lengths");
    if (_settings.optimiseAlpha) {
      if (!optimiseAlpha()) return false;
      announce("alpha");
    }
    if (_settings.interchanges) {
      if (!interchangeRound()) return false;
      announce("interchanges");
    }
    if (_settings.regrafts) {
      if (!regraftRound()) return false;
      announce("regrafts");
    }
    _report.round = round + 1;
    // An interrupt has already returned above, so this can only be the evaluation limit.
    if (halted()) {
      _ending = "evaluation limit";
      break;
    }
    if (_report.logLikelihood - before < _settings.minRoundGain) {
      _ending = "converged";
      break;
    }
  }
  // The last topology's lengths and alpha, even when the evaluations are
  // used up: one more pass costs little beside a round.
  const long limit = _settings.evaluationLimit;
  // Zero lifts the limit for the closing pass; otherwise halted() would end it at once when the
  // evaluations are used up.
  _settings.evaluationLimit = 0;
  const bool finished = optimiseBranchLengths() && (!_settings.optimiseAlpha || optimiseAlpha());
  _settings.evaluationLimit = limit;
  announce("done");
  return finished;
}
