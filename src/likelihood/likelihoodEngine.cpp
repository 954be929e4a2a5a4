#include "likelihood/likelihoodEngine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/errorMsg.h"
#include "common/workerPool.h"
#include "likelihood/computePijComponent.h"
#include "likelihood/likelihoodComputation.h"
#include "likelihood/matrixMemo.h"
#include "likelihood/partialStore.h"
#include "likelihood/pruningKernel.h"
#include "likelihood/tipTables.h"
#include "likelihood/treeMapping.h"

using dendrix_v1_0_0::tree;

// What an engine does with each call: the plain functions, or the pipeline.
class likelihoodEngine::implementation {
public:
  implementation(const sequenceContainer1G& sc, std::shared_ptr<const sitePatterns> patterns)
      : _sc(&sc), _patterns(patterns != nullptr ? std::move(patterns) : std::make_shared<const sitePatterns>(sc)) {}
  implementation(const implementation&) = delete;
  implementation& operator=(const implementation&) = delete;
  virtual ~implementation() = default;

  virtual double treeLogLikelihood(const tree& et, const stochasticProcess& sp, const Vdouble* weights) = 0;
  virtual void keep() = 0;
  virtual void positionLikelihoods(const tree& et, const stochasticProcess& sp, const Vdouble& rates, VVdouble& L) = 0;
  virtual double categoryLikelihoods(const tree& et, const stochasticProcess& sp, VVdouble& L,
                                     bool byPattern = false) = 0;
  virtual std::uint64_t nodesComputed() const = 0;
  virtual std::size_t buffersHeld() const = 0;
  virtual std::size_t bufferLimit() const = 0;
  virtual bool reference() const = 0;
  const sitePatterns& patterns() const { return *_patterns; }

protected:
  const sequenceContainer1G* _sc;
  // Read only, and shared with other engines of the alignment when given.
  std::shared_ptr<const sitePatterns> _patterns;
};

namespace {

// ln 2 times the scaling exponent: the logarithm of one scaling step.
constexpr double logScaleStep = 0.69314718055994530942 * pruningKernel::scaleExponent;

// p * 2^(-scaleExponent * steps), exact while the result stays normal.
double unscale(double p, int steps) { return std::ldexp(p, -pruningKernel::scaleExponent * steps); }

// One position's row from the scaled value and scale count of every rate:
// each value brought to the least count among the rates whose value is not
// zero (a rate of value 0 has posterior weight 0 whatever its count), so that
// the row is the true values times one power of two. False when every value
// is zero: the column is impossible at every rate.
bool commonScale(const double* values, const int* counts, std::size_t count, Vdouble& row) {
  int least = INT_MAX;
  for (std::size_t j = 0; j < count; ++j) {
    if (values[j] != 0.0) least = std::min(least, counts[j]);
  }
  for (std::size_t j = 0; j < count; ++j) {
    const int steps = (values[j] == 0.0) ? 0 : counts[j] - least;
    row[j] = (steps == 0) ? values[j] : unscale(values[j], steps);
  }
  return least != INT_MAX || count == 0;
}

// A column whose probability is zero at every rate: the plain recursion of
// the first rate finds its all-zero node and stops the program with its
// diagnostic.
[[noreturn]] void stopOnZeroColumn(const tree& et, const sequenceContainer1G& sc, const stochasticProcess& sp,
                                   const Vdouble& rates, int pos) {
  (void)likelihoodComputation::getLofPos(pos, et, sc, sp, rates[0]);
  errorMsg::reportError("The probability of column " + std::to_string(pos + 1) + " is zero at every rate", 3);
}

// Every call forwarded to the plain functions of likelihoodComputation.
class referenceImplementation final : public likelihoodEngine::implementation {
public:
  using implementation::implementation;

  double treeLogLikelihood(const tree& et, const stochasticProcess& sp, const Vdouble* weights) override {
    return likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, *_sc, sp, weights);
  }
  void keep() override {}
  void positionLikelihoods(const tree& et, const stochasticProcess& sp, const Vdouble& rates, VVdouble& L) override {
    Vdouble values(rates.size());
    std::vector<int> counts(rates.size());
    for (int pos = 0; pos < _patterns->positionCount(); ++pos) {
      for (std::size_t j = 0; j < rates.size(); ++j)
        values[j] = likelihoodComputation::getLofPosScaled(pos, et, *_sc, sp, rates[j], counts[j]);
      Vdouble& row = L[static_cast<std::size_t>(pos)];
      if (!commonScale(values.data(), counts.data(), rates.size(), row)) stopOnZeroColumn(et, *_sc, sp, rates, pos);
    }
  }
  double categoryLikelihoods(const tree& et, const stochasticProcess& sp, VVdouble& L, bool byPattern) override {
    const int rows = byPattern ? _patterns->patternCount() : _patterns->positionCount();
    for (int row = 0; row < rows; ++row) {
      const int pos = byPattern ? _patterns->firstPosition(row) : row;
      for (int k = 0; k < sp.categories(); ++k)
        L[static_cast<std::size_t>(row)][static_cast<std::size_t>(k)] =
            likelihoodComputation::getLofPos(pos, et, *_sc, sp, sp.rates(k));
    }
    return likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, *_sc, sp, nullptr);
  }
  std::uint64_t nodesComputed() const override { return 0; }
  std::size_t buffersHeld() const override { return 0; }
  std::size_t bufferLimit() const override { return 0; }
  bool reference() const override { return true; }
};

// The transition matrices one evaluation reads: the matrix of the branch
// above node nodeId in category k (of the block in progress).
class branchMatrices {
public:
  virtual ~branchMatrices() = default;
  // Called before the nodes of categories [first, last) are computed.
  virtual void beginBlock(int first, int last) = 0;
  virtual const double* matrix(int nodeId, int k) = 0;
  // The same matrix for making a leaf's tip table at once: valid until the
  // next call (the memo's matrices keep it only where they hold it
  // already).
  virtual const double* matrixForTable(int nodeId, int k) { return matrix(nodeId, k); }
  // What fixes that matrix exactly, for the leaves' tables made from it;
  // no key by default (tables are made anew).
  virtual tipTables::matrixKey key(int /*nodeId*/, int /*k*/) const { return {}; }
};

// Matrices filled for every non-root node of the block, in post-order,
// before the block is computed: fill(category, d, out) writes the matrix of
// branch length d in that category. Slots [k - first][nodeId], n x n each.
template <typename Fill>
class filledMatrices final : public branchMatrices {
public:
  filledMatrices(const treeMapping& map, int n, std::vector<double>& storage, Fill fill)
      : _map(map),
        _matrixSize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n)),
        _storage(storage),
        _fill(fill) {}
  void beginBlock(int first, int last) override {
    _first = first;
    const std::size_t nodes = static_cast<std::size_t>(_map.nodes());
    const std::size_t needed = static_cast<std::size_t>(last - first) * nodes * _matrixSize;
    if (_storage.size() < needed) _storage.resize(needed);
    for (int k = first; k < last; ++k) {
      for (const treeMapping::step& s : _map.order()) {
        if (s.nodeId != _map.root()) _fill(k, s.dis2father, slot(s.nodeId, k));
      }
    }
  }
  const double* matrix(int nodeId, int k) override { return slot(nodeId, k); }

private:
  double* slot(int nodeId, int k) {
    const std::size_t nodes = static_cast<std::size_t>(_map.nodes());
    return _storage.data() +
           (static_cast<std::size_t>(k - _first) * nodes + static_cast<std::size_t>(nodeId)) * _matrixSize;
  }
  const treeMapping& _map;
  std::size_t _matrixSize;
  std::vector<double>& _storage;
  Fill _fill;
  int _first = 0;
};

// Matrices from the memo, each filled by fill(category, d, out) when the
// memo does not hold its length. The memo's key is the length itself, so
// fill must depend on the category only through the length t(k, d); with
// the provider's identity it is also the matrices' key for the tip tables.
template <typename Length, typename Fill>
class memoMatrices final : public branchMatrices {
public:
  memoMatrices(const treeMapping& map, int n, matrixMemo& memo, std::uint64_t provider, Length length, Fill fill)
      : _map(map),
        _matrixSize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n)),
        _memo(memo),
        _provider(provider),
        _length(length),
        _fill(fill) {}
  void beginBlock(int, int) override {}
  const double* matrix(int nodeId, int k) override {
    const double t = _length(k, _map.length(nodeId));
    bool fresh = false;
    double* m = _memo.entry(t, _matrixSize, fresh);
    if (fresh) _fill(t, m);
    return m;
  }
  // A leaf's matrix serves only its tip tables, which keep what they were
  // made from: one the memo lacks is made in a buffer of its own, used at
  // once, instead of taking a new entry (fewer fresh lines written per
  // evaluation).
  const double* matrixForTable(int nodeId, int k) override {
    const double t = _length(k, _map.length(nodeId));
    if (const double* held = _memo.held(t)) return held;
    _leafMatrix.resize(_matrixSize);
    _fill(t, _leafMatrix.data());
    return _leafMatrix.data();
  }
  tipTables::matrixKey key(int nodeId, int k) const override {
    const double t = _length(k, _map.length(nodeId));
    tipTables::matrixKey key;
    key.provider = _provider;
    std::memcpy(&key.lengthBits, &t, sizeof key.lengthBits);
    return key;
  }

private:
  const treeMapping& _map;
  std::size_t _matrixSize;
  matrixMemo& _memo;
  std::uint64_t _provider;
  Length _length;
  Fill _fill;
  std::vector<double> _leafMatrix;
};

// The fast path: the parts of the engine and the pipeline that joins them.
class pipelineImplementation final : public likelihoodEngine::implementation {
public:
  pipelineImplementation(const sequenceContainer1G& sc, std::shared_ptr<const sitePatterns> patterns,
                         const likelihoodEngine::options& opt)
      : implementation(sc, std::move(patterns)),
        _options(opt),
        _blockPatterns(std::max(1, (opt.blockPatterns + pruningKernel::laneWidth - 1) / pruningKernel::laneWidth) *
                       pruningKernel::laneWidth),
        _map(sc),
        _tips(sc, *_patterns),
        _store(opt.candidateBuffers, opt.savingLevels, opt.singlePrecision) {
    if (opt.threads > 1) _pool = std::make_unique<workerPool>(opt.threads);
  }

  double treeLogLikelihood(const tree& et, const stochasticProcess& sp, const Vdouble* weights) override;
  void keep() override { _store.keep(); }
  void positionLikelihoods(const tree& et, const stochasticProcess& sp, const Vdouble& rates, VVdouble& L) override;
  double categoryLikelihoods(const tree& et, const stochasticProcess& sp, VVdouble& L, bool byPattern) override;
  std::uint64_t nodesComputed() const override { return _store.computed(); }
  std::size_t buffersHeld() const override { return _store.buffersHeld(); }
  std::size_t bufferLimit() const override { return _store.bufferLimit(); }
  bool reference() const override { return false; }

private:
  // Maps the tree and readies the leaves' relations for n states.
  void prepare(const tree& et, int n);
  void readFrequencies(const stochasticProcess& sp, int n);
  // The pipeline: every category (0 .. categories-1) in the store's blocks
  // under policy p, the matrices from `matrices`; the root likelihoods and
  // scale counts of category k go to _siteL[k] and _siteScale[k]. Returns
  // true when some pattern had a node with all-zero partial likelihoods.
  bool evaluate(partialStore::policy p, int n, int categories, std::uint64_t process, branchMatrices& matrices);
  struct categoryOperations;
  // Marks, fathers before sons, the nodes without a buffer that are
  // computed: those whose father is (and the root).
  void markUnstored();
  // One category's update on the patterns of pattern block b only: its
  // operations, then the root's likelihoods and scale counts. Returns true
  // when some pattern of the block had a node with all-zero values.
  bool computeBlock(int b, int n, const categoryOperations& c) const;
  // Upper triangle from the process (its entries evaluated together, each
  // exactly as Pij_t gives it), lower triangle by detailed balance.
  void fillDetailedBalance(const stochasticProcess& sp, int n, double t, double* m) const;
  // The whole-alignment value from the root likelihoods and scale counts of
  // every category.
  double sumPatternLogs(const stochasticProcess& sp, int categories, const Vdouble* weights);
  // L[pos][k] from the root likelihoods and scale counts of the last
  // evaluation, each position's brought to the least scale count of its
  // non-zero values; returns the first position whose values are all zero,
  // or -1. With byPattern, one row per pattern instead (L[pattern]).
  int readPositions(int categories, VVdouble& L, bool byPattern = false);
  Vdouble _readValues;
  std::vector<int> _readCounts;

  // A node to compute: its partials from its sons' (sons [firstSon,
  // firstSon + sonCount) of _opSons), all patterns.
  struct operation {
    std::size_t firstSon;
    int sonCount;
    double* parent;
    int* parentScale;
    int slot;  // the scratch slot it is computed into
    // In single precision: the node's floats and exponents (parent is then
    // nullptr and the scale counts are copied to parentScale).
    float* parentSingle = nullptr;
    std::int16_t* parentExponents = nullptr;
  };
  // A son read from a single-precision buffer: its floats and exponents.
  struct singleSon {
    const float* values = nullptr;
    const std::int16_t* exponents = nullptr;
  };
  // The operations of one category, _ops[firstOp, lastOp), and where its
  // root's values are and its results go.
  struct categoryOperations {
    std::size_t firstOp = 0;
    std::size_t lastOp = 0;
    const double* rootPartials = nullptr;
    const int* rootScales = nullptr;
    singleSon rootSingle;  // the root's stored values in single precision
    int rootSlot = -1;  // the root's scratch slot when the root is computed
    double* siteL = nullptr;
    int* siteScale = nullptr;
  };
  // An inner node whose buffer is written in this block of categories.
  struct targetNode {
    const treeMapping::step* s;
    double* partials;
    int* scales;
    std::int16_t* exponents = nullptr;
  };

  likelihoodEngine::options _options;
  int _blockPatterns;
  std::unique_ptr<workerPool> _pool;  // when the options ask for more than one thread
  treeMapping _map;
  tipTables _tips;
  matrixMemo _memo;
  partialStore _store;
  std::vector<double> _blockMatrices;  // the filled matrices of one block
  std::vector<targetNode> _targets;
  // Per node id: whether it is computed, and the buffer the store gave it.
  std::vector<char> _computed;
  std::vector<targetNode> _targetBuffer;
  std::vector<operation> _ops;  // of the block of categories, category after category, each in post-order
  std::vector<pruningKernel::son> _opSons;
  std::vector<singleSon> _opSonSingle;  // per son of _opSons: its stored values in single precision
  // Per son of _opSons: the scratch slot of the son when it is computed in
  // the same task, else -1.
  std::vector<int> _opSonSlots;
  // Per target: its scratch slot; per node id: its target, or -1.
  std::vector<int> _targetSlots;
  std::vector<int> _targetOfNode;
  std::vector<int> _freeSlots;
  int _slots = 0;  // slots a task needs
  std::vector<categoryOperations> _categoryOps;
  std::vector<char> _taskZero;  // per task: an all-zero node seen
  std::vector<double> _freq;
  std::vector<std::vector<double>> _siteL;   // per category, per pattern
  std::vector<std::vector<int>> _siteScale;  // per category, per pattern
  std::vector<double> _patternLog;
  std::vector<double> _categoryProb;  // sp.ratesProb(k), read once per evaluation
  // Pattern blocks from which the patterns' logarithms are spread over the
  // threads (some thousand logarithms: a few tens of microseconds).
  static constexpr int minimumLogBlocks = 8;
};

void pipelineImplementation::prepare(const tree& et, int n) {
  _map.map(et);
  _tips.setStates(n);
  for (const treeMapping::step& s : _map.order()) {
    if (s.seqId >= 0) _tips.useSequence(s.seqId);
  }
}

void pipelineImplementation::readFrequencies(const stochasticProcess& sp, int n) {
  _freq.resize(static_cast<std::size_t>(n));
  for (int c = 0; c < n; ++c) _freq[static_cast<std::size_t>(c)] = sp.freq(c);
}

bool pipelineImplementation::evaluate(partialStore::policy p, int n, int categories, std::uint64_t process,
                                      branchMatrices& matrices) {
  const int patterns = _patterns->patternCount();
  const std::size_t slots = static_cast<std::size_t>(categories);
  if (_siteL.size() < slots) {
    _siteL.resize(slots);
    _siteScale.resize(slots);
  }
  for (std::size_t k = 0; k < slots; ++k) {
    _siteL[k].resize(static_cast<std::size_t>(patterns));
    _siteScale[k].resize(static_cast<std::size_t>(patterns));
  }
  const int block = partialStore::blockSize(p, categories);
  _store.beginEvaluation(p, _map, patterns, n, block);
  const std::size_t size = _store.size();
  const std::size_t padded = pruningKernel::paddedPatterns(patterns);
  const int patternBlocks = (patterns + _blockPatterns - 1) / _blockPatterns;
  const double nodeWork = static_cast<double>(patterns) * n * n;
  const int root = _map.root();
  const int rootSeq = _map.leafSeq(root);
  bool allZero = false;
  for (int first = 0; first < categories; first += block) {
    const int last = std::min(categories, first + block);
    matrices.beginBlock(first, last);
    // The nodes to compute, in post-order; the others are labelled exactly
    // so already. One category at a time, or a cherry (see partialStore),
    // a node is computed into the scratch only: every node is computed, or
    // the cherry whenever its father is (and as the root).
    _targets.clear();
    const bool keeping = p == partialStore::policy::keptStates;
    const bool single = keeping && _store.singlePrecision();
    _computed.assign(static_cast<std::size_t>(_map.nodes()), 0);
    _targetBuffer.resize(static_cast<std::size_t>(_map.nodes()));
    if (keeping) {
      for (const treeMapping::step& s : _map.order()) {
        if (s.seqId >= 0 || _store.unstored(s.nodeId)) continue;
        int* scales = nullptr;
        std::int16_t* exponents = nullptr;
        double* partials = _store.target(s, _map, process, scales, &exponents);
        if (partials == nullptr) continue;
        _targetBuffer[static_cast<std::size_t>(s.nodeId)] = {&s, partials, scales, exponents};
        _computed[static_cast<std::size_t>(s.nodeId)] = 1;
      }
      markUnstored();
    }
    for (const treeMapping::step& s : _map.order()) {
      if (s.seqId >= 0) continue;
      if (keeping && _store.unstored(s.nodeId)) {
        if (_computed[static_cast<std::size_t>(s.nodeId)] != 0 || s.nodeId == root)
          _targets.push_back({&s, nullptr, nullptr});
      } else if (!keeping) {
        _targets.push_back({&s, nullptr, nullptr});
      } else if (_computed[static_cast<std::size_t>(s.nodeId)] != 0) {
        _targets.push_back(_targetBuffer[static_cast<std::size_t>(s.nodeId)]);
      }
    }
    // Scratch slots: in post-order, a target takes a free slot (or a new
    // one), then gives back its sons' slots.
    _targetOfNode.assign(static_cast<std::size_t>(_map.nodes()), -1);
    _targetSlots.assign(_targets.size(), -1);
    _freeSlots.clear();
    _slots = 0;
    for (std::size_t t = 0; t < _targets.size(); ++t) {
      int slot = _slots;
      if (_freeSlots.empty()) {
        ++_slots;
      } else {
        slot = _freeSlots.back();
        _freeSlots.pop_back();
      }
      _targetSlots[t] = slot;
      for (const int sonId : _targets[t].s->sons) {
        const int sonTarget = _targetOfNode[static_cast<std::size_t>(sonId)];
        if (sonTarget >= 0) _freeSlots.push_back(_targetSlots[static_cast<std::size_t>(sonTarget)]);
      }
      _targetOfNode[static_cast<std::size_t>(_targets[t].s->nodeId)] = static_cast<int>(t);
    }
    // The operations of every category of the block, with their matrices
    // and tip tables, made on this thread. A leaf's tip table of category k
    // has its own slot, (k - first) * nodes + its node id, so that the
    // tables of all categories live side by side.
    _ops.clear();
    _opSons.clear();
    _opSonSingle.clear();
    _opSonSlots.clear();
    _categoryOps.clear();
    double work = 0.0;
    // Tips by columns for the eight-lane build, by rows for the others.
    const bool byColumns = _tips.columnsPossible() && pruningKernel::tipColumnsUsed();
    for (int k = first; k < last; ++k) {
      const int inBlock = k - first;
      const std::size_t kk = static_cast<std::size_t>(inBlock);
      categoryOperations c;
      c.firstOp = _ops.size();
      for (std::size_t ti = 0; ti < _targets.size(); ++ti) {
        const targetNode& t = _targets[ti];
        const std::size_t firstSon = _opSons.size();
        for (const int sonId : t.s->sons) {
          const int sonTarget = _targetOfNode[static_cast<std::size_t>(sonId)];
          _opSonSlots.push_back(sonTarget >= 0 ? _targetSlots[static_cast<std::size_t>(sonTarget)] : -1);
          pruningKernel::son sn;
          singleSon stored;
          const int sonSeq = _map.leafSeq(sonId);
          if (sonSeq >= 0 && _options.tipLookup) {
            // The kernel reads a tip's table, not its matrix: the matrix
            // only when the table is not kept.
            const tipTables::matrixKey key = matrices.key(sonId, k);
            sn.tipCodes = _tips.codes(sonSeq);
            const double* table = _tips.kept(sonId, k, sonSeq, key, byColumns);
            if (table == nullptr) {
              const double* m = matrices.matrixForTable(sonId, k);
              table = byColumns ? _tips.columnTable(sonId, k, sonSeq, key, m) : _tips.table(sonId, k, sonSeq, key, m);
            }
            if (byColumns) {
              sn.tipColumns = table;
              sn.tipCodeCount = _tips.codeCount();
            } else {
              sn.tipSums = table;
            }
          } else if (sonSeq >= 0) {
            sn.matrix = matrices.matrix(sonId, k);
            sn.partials = _tips.leafPartials(sonSeq);
            sn.scale = _store.zeroScales();
          } else {
            sn.matrix = matrices.matrix(sonId, k);
            if (sonTarget < 0 && single) {
              stored = {_store.singlePartials(sonId, inBlock), _store.exponents(sonId, inBlock)};
              sn.scale = _store.scales(sonId, inBlock);
            } else if (sonTarget < 0) {
              sn.partials = _store.partials(sonId, inBlock);
              sn.scale = _store.scales(sonId, inBlock);
            }
          }
          _opSons.push_back(sn);
          _opSonSingle.push_back(stored);
          work += nodeWork;
        }
        operation op{firstSon, static_cast<int>(t.s->sons.size()),
                     t.partials == nullptr || single ? nullptr : t.partials + kk * size,
                     t.scales == nullptr ? nullptr : t.scales + kk * padded, _targetSlots[ti]};
        if (single && t.partials != nullptr) {
          op.parentSingle = reinterpret_cast<float*>(t.partials) + kk * size;
          op.parentExponents = t.exponents + kk * padded;
        }
        _ops.push_back(op);
      }
      c.lastOp = _ops.size();
      const int rootTarget = _targetOfNode[static_cast<std::size_t>(root)];
      if (rootSeq >= 0) {
        c.rootPartials = _tips.leafPartials(rootSeq);
        c.rootScales = _store.zeroScales();
      } else if (rootTarget < 0 && single) {
        c.rootSingle = {_store.singlePartials(root, inBlock), _store.exponents(root, inBlock)};
        c.rootScales = _store.scales(root, inBlock);
      } else if (rootTarget < 0) {
        c.rootPartials = _store.partials(root, inBlock);
        c.rootScales = _store.scales(root, inBlock);
      }
      c.rootSlot = rootTarget >= 0 ? _targetSlots[static_cast<std::size_t>(rootTarget)] : -1;
      c.siteL = _siteL[static_cast<std::size_t>(k)].data();
      c.siteScale = _siteScale[static_cast<std::size_t>(k)].data();
      _categoryOps.push_back(c);
    }
    // Task t: category first + t / patternBlocks on pattern block t %
    // patternBlocks; each task writes only its own patterns of its own
    // category and its own flag.
    const int tasks = (last - first) * patternBlocks;
    _taskZero.assign(static_cast<std::size_t>(tasks), 0);
    const auto compute = [&](int t) {
      const categoryOperations& c = _categoryOps[static_cast<std::size_t>(t / patternBlocks)];
      if (computeBlock(t % patternBlocks, n, c)) _taskZero[static_cast<std::size_t>(t)] = 1;
    };
    if (_pool != nullptr && tasks > 1 && work >= _options.threadedWork) {
      _pool->run(tasks, compute);
    } else {
      for (int t = 0; t < tasks; ++t) compute(t);
    }
    allZero = allZero || std::find(_taskZero.begin(), _taskZero.end(), 1) != _taskZero.end();
  }
  return allZero;
}

void pipelineImplementation::markUnstored() {
  const std::vector<treeMapping::step>& order = _map.order();
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const treeMapping::step& s = *it;
    if (s.seqId >= 0) continue;
    const std::size_t id = static_cast<std::size_t>(s.nodeId);
    if (s.nodeId == _map.root() && _store.unstored(s.nodeId)) _computed[id] = 1;
    if (_computed[id] == 0) continue;
    for (const int sonId : s.sons) {
      if (_map.leafSeq(sonId) < 0 && _store.unstored(sonId)) _computed[static_cast<std::size_t>(sonId)] = 1;
    }
  }
}

bool pipelineImplementation::computeBlock(int b, int n, const categoryOperations& c) const {
  const int begin = b * _blockPatterns;
  const int count = std::min(_blockPatterns, _patterns->patternCount() - begin);
  // begin is a multiple of the lane width: the block's values start at the
  // buffer offset of pattern begin, state 0, and its scale counts at begin.
  const std::size_t values = pruningKernel::offset(begin, 0, n);
  const std::size_t lanes = static_cast<std::size_t>(begin);
  // Every node of the task is computed into a slot of this thread's scratch
  // (a block's worth of values and scale counts), which its father reads
  // while it is still in the cache, and copied to the node's buffer by
  // stores that bypass the cache (so that the buffer's old contents are not
  // read in first). A slot is taken by one node until its father is done.
  const std::size_t slotValues = pruningKernel::bufferSize(_blockPatterns, n);
  const std::size_t slotLanes = pruningKernel::paddedPatterns(_blockPatterns);
  thread_local pruningKernel::alignedBuffer scratch;
  thread_local std::vector<int> scratchScales;
  if (scratch.size() < static_cast<std::size_t>(_slots) * slotValues)
    scratch.resize(static_cast<std::size_t>(_slots) * slotValues);
  if (scratchScales.size() < static_cast<std::size_t>(_slots) * slotLanes)
    scratchScales.resize(static_cast<std::size_t>(_slots) * slotLanes);
  const auto slotPartials = [&](int slot) { return scratch.data() + static_cast<std::size_t>(slot) * slotValues; };
  const auto slotScales = [&](int slot) { return scratchScales.data() + static_cast<std::size_t>(slot) * slotLanes; };
  constexpr std::size_t fewSons = 8;
  pruningKernel::son few[fewSons];
  std::vector<pruningKernel::son> many;
  // Single precision: the sons read from the store, loaded into doubles, a
  // slot each.
  const bool single = _options.singlePrecision;
  thread_local pruningKernel::alignedBuffer loaded;
  const auto loadSlots = [&](std::size_t count) {
    if (loaded.size() < count * slotValues) loaded.resize(count * slotValues);
  };
  const auto loadSlot = [&](std::size_t i) { return loaded.data() + i * slotValues; };
  if (single) loadSlots(1);
  bool allZero = false;
  for (std::size_t o = c.firstOp; o < c.lastOp; ++o) {
    const operation& op = _ops[o];
    const std::size_t sonCount = static_cast<std::size_t>(op.sonCount);
    if (sonCount > fewSons && many.size() < sonCount) many.resize(sonCount);
    pruningKernel::son* sons = sonCount > fewSons ? many.data() : few;
    if (single) loadSlots(sonCount);
    for (std::size_t i = 0; i < sonCount; ++i) {
      pruningKernel::son sn = _opSons[op.firstSon + i];
      const int slot = _opSonSlots[op.firstSon + i];
      const singleSon& stored = _opSonSingle[op.firstSon + i];
      if (slot >= 0) {
        sn.partials = slotPartials(slot);
        sn.scale = slotScales(slot);
      } else if (stored.values != nullptr) {
        double* into = loadSlot(i);
        pruningKernel::loadSingle(n, count, stored.values + values, stored.exponents + lanes, into);
        sn.partials = into;
        sn.scale += lanes;
      } else if (sn.partials != nullptr) {
        sn.partials += values;
        sn.scale += lanes;
      } else {
        sn.tipCodes += lanes;
      }
      sons[i] = sn;
    }
    double* parent = slotPartials(op.slot);
    int* parentScale = slotScales(op.slot);
    pruningKernel::copyTarget copy;
    if (op.parent != nullptr) copy = {op.parent + values, op.parentScale + lanes};
    allZero = pruningKernel::updatePartials(n, count, sons, op.sonCount, _options.scaling, parent, parentScale, copy) ||
              allZero;
    if (single) {
      // Every inner node rounded, stored or not (see options::singlePrecision).
      pruningKernel::storeSingle(n, count, parent, op.parentSingle == nullptr ? nullptr : op.parentSingle + values,
                                 op.parentExponents == nullptr ? nullptr : op.parentExponents + lanes);
      if (op.parentSingle != nullptr)
        std::copy(parentScale, parentScale + pruningKernel::paddedPatterns(count), op.parentScale + lanes);
    }
  }
  pruningKernel::streamDone();
  const double* root = c.rootSlot >= 0 ? slotPartials(c.rootSlot) : c.rootPartials + values;
  if (c.rootSlot < 0 && c.rootSingle.values != nullptr) {
    double* into = loadSlot(0);
    pruningKernel::loadSingle(n, count, c.rootSingle.values + values, c.rootSingle.exponents + lanes, into);
    root = into;
  }
  const int* rootScales = c.rootSlot >= 0 ? slotScales(c.rootSlot) : c.rootScales + lanes;
  pruningKernel::rootLikelihoods(n, count, _freq.data(), root, c.siteL + lanes);
  std::copy(rootScales, rootScales + static_cast<std::size_t>(count), c.siteScale + lanes);
  return allZero;
}

void pipelineImplementation::fillDetailedBalance(const stochasticProcess& sp, int n, double t, double* m) const {
  fillReversiblePij(sp, _freq.data(), n, t, m);
}

double pipelineImplementation::treeLogLikelihood(const tree& et, const stochasticProcess& sp, const Vdouble* weights) {
  const int n = _sc->alphabetSize();
  if (sp.alphabetSize() != n) return likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, *_sc, sp, weights);
  prepare(et, n);
  readFrequencies(sp, n);
  const int categories = sp.categories();
  const double g = sp.getGlobalRate();
  // Branch length of category k: (d * (rate_k / g)) * g, in that order.
  const auto length = [&sp, g](int k, double d) { return (d * (sp.rates(k) / g)) * g; };
  const partialStore::policy p = _store.wholeAlignmentPolicy();
  const std::uint64_t accelerator = sp.getPijAccelerator()->identity();
  if (p == partialStore::policy::keptStates && accelerator != parameterHash::unknown) {
    // A matrix depends on its length and the accelerator only.
    _memo.beginEvaluation(accelerator, static_cast<std::size_t>(std::max(1, _map.nodes() - 1)) *
                                           static_cast<std::size_t>(categories));
    const auto fill = [this, &sp, n](double t, double* m) { fillDetailedBalance(sp, n, t, m); };
    memoMatrices<decltype(length), decltype(fill)> matrices(_map, n, _memo, accelerator, length, fill);
    (void)evaluate(p, n, categories, sp.identity(), matrices);
    _memo.endEvaluation();
  } else {
    const auto fill = [this, &sp, n, &length](int k, double d, double* m) {
      fillDetailedBalance(sp, n, length(k, d), m);
    };
    filledMatrices<decltype(fill)> matrices(_map, n, _blockMatrices, fill);
    (void)evaluate(p, n, categories, sp.identity(), matrices);
  }
  return sumPatternLogs(sp, categories, weights);
}

double pipelineImplementation::sumPatternLogs(const stochasticProcess& sp, int categories, const Vdouble* weights) {
  const int patterns = _patterns->patternCount();
  _patternLog.resize(static_cast<std::size_t>(patterns));
  _categoryProb.resize(static_cast<std::size_t>(categories));
  for (int k = 0; k < categories; ++k) _categoryProb[static_cast<std::size_t>(k)] = sp.ratesProb(k);
  // Each pattern's logarithm on its own; the pattern blocks on the threads
  // when there are several of them.
  const auto block = [&](int b) {
    const int end = std::min(patterns, (b + 1) * _blockPatterns);
    for (int p = b * _blockPatterns; p < end; ++p) {
      const std::size_t pp = static_cast<std::size_t>(p);
      // The common scale: the least count among the categories whose value
      // is not zero (a category of probability 0 adds nothing, whatever its
      // count).
      int least = INT_MAX;
      for (int k = 0; k < categories; ++k) {
        const std::size_t kk = static_cast<std::size_t>(k);
        if (_siteL[kk][pp] != 0.0) least = std::min(least, _siteScale[kk][pp]);
      }
      if (least == INT_MAX) least = 0;
      double prob = 0.0;
      for (int k = 0; k < categories; ++k) {
        const std::size_t kk = static_cast<std::size_t>(k);
        const int steps = _siteL[kk][pp] == 0.0 ? 0 : _siteScale[kk][pp] - least;
        prob += _categoryProb[kk] * (steps == 0 ? _siteL[kk][pp] : unscale(_siteL[kk][pp], steps));
      }
      double logProb = std::log(prob);
      if (least > 0) logProb -= static_cast<double>(least) * logScaleStep;
      _patternLog[pp] = logProb;
    }
  };
  const int patternBlocks = (patterns + _blockPatterns - 1) / _blockPatterns;
  if (_pool != nullptr && patternBlocks >= minimumLogBlocks) {
    _pool->run(patternBlocks, block);
  } else {
    for (int b = 0; b < patternBlocks; ++b) block(b);
  }
  // Summed in position order, as the plain function sums.
  double total = 0.0;
  const int length = _patterns->positionCount();
  for (int pos = 0; pos < length; ++pos) {
    const double term = _patternLog[static_cast<std::size_t>(_patterns->patternOfPosition(pos))];
    total += (weights != nullptr) ? term * (*weights)[static_cast<std::size_t>(pos)] : term;
  }
  return total;
}

void pipelineImplementation::positionLikelihoods(const tree& et, const stochasticProcess& sp, const Vdouble& rates,
                                                 VVdouble& L) {
  const int count = static_cast<int>(rates.size());
  const int n = sp.alphabetSize();
  prepare(et, n);
  readFrequencies(sp, n);
  // Every entry evaluated directly for the branch length rates[j] * d; one
  // rate at a time (one-off values: nothing here is kept).
  const auto fill = [&sp, &rates](int j, double d, double* m) {
    sp.fillPij_t(rates[static_cast<std::size_t>(j)] * d, m);
  };
  filledMatrices<decltype(fill)> matrices(_map, n, _blockMatrices, fill);
  (void)evaluate(partialStore::policy::oneCategory, n, count, parameterHash::unknown, matrices);
  const int zero = readPositions(count, L);
  if (zero >= 0) stopOnZeroColumn(et, *_sc, sp, rates, zero);
}

int pipelineImplementation::readPositions(int categories, VVdouble& L, bool byPattern) {
  const int length = byPattern ? _patterns->patternCount() : _patterns->positionCount();
  const std::size_t count = static_cast<std::size_t>(categories);
  _readValues.resize(count);
  _readCounts.resize(count);
  int firstZero = -1;
  for (int pos = 0; pos < length; ++pos) {
    const std::size_t p = static_cast<std::size_t>(byPattern ? pos : _patterns->patternOfPosition(pos));
    for (std::size_t j = 0; j < count; ++j) {
      _readValues[j] = _siteL[j][p];
      _readCounts[j] = _siteScale[j][p];
    }
    if (!commonScale(_readValues.data(), _readCounts.data(), count, L[static_cast<std::size_t>(pos)]) && firstZero < 0)
      firstZero = pos;
  }
  return firstZero;
}

double pipelineImplementation::categoryLikelihoods(const tree& et, const stochasticProcess& sp, VVdouble& L,
                                                  bool byPattern) {
  const double logL = treeLogLikelihood(et, sp, nullptr);
  // A process of another alphabet went to the plain function, which leaves
  // no root likelihoods behind: the positions are computed one by one.
  if (sp.alphabetSize() != _sc->alphabetSize()) {
    const int rows = byPattern ? _patterns->patternCount() : _patterns->positionCount();
    for (int row = 0; row < rows; ++row) {
      const int pos = byPattern ? _patterns->firstPosition(row) : row;
      for (int k = 0; k < sp.categories(); ++k)
        L[static_cast<std::size_t>(row)][static_cast<std::size_t>(k)] =
            likelihoodComputation::getLofPos(pos, et, *_sc, sp, sp.rates(k));
    }
    return logL;
  }
  (void)readPositions(sp.categories(), L, byPattern);
  return logL;
}

}  // namespace

bool likelihoodEngine::referenceRequested() {
  static const bool requested = [] {
    const char* value = std::getenv("VANTREL_ENGINE");
    return value != nullptr && std::strcmp(value, "reference") == 0;
  }();
  return requested;
}

likelihoodEngine::likelihoodEngine(const sequenceContainer1G& sc) : likelihoodEngine(sc, options()) {}

likelihoodEngine::likelihoodEngine(const sequenceContainer1G& sc, const options& opt)
    : likelihoodEngine(sc, nullptr, opt) {}

likelihoodEngine::likelihoodEngine(const sequenceContainer1G& sc, std::shared_ptr<const sitePatterns> patterns,
                                   const options& opt) {
  if (opt.reference || referenceRequested()) {
    _impl = std::make_unique<referenceImplementation>(sc, std::move(patterns));
  } else {
    _impl = std::make_unique<pipelineImplementation>(sc, std::move(patterns), opt);
  }
}

likelihoodEngine::likelihoodEngine(likelihoodEngine&&) noexcept = default;
likelihoodEngine& likelihoodEngine::operator=(likelihoodEngine&&) noexcept = default;
likelihoodEngine::~likelihoodEngine() = default;

double likelihoodEngine::treeLogLikelihood(const tree& et, const stochasticProcess& sp, const Vdouble* weights) {
  return _impl->treeLogLikelihood(et, sp, weights);
}

void likelihoodEngine::keep() { _impl->keep(); }

void likelihoodEngine::positionLikelihoods(const tree& et, const stochasticProcess& sp, const Vdouble& rates,
                                           VVdouble& L) {
  const std::size_t length = static_cast<std::size_t>(_impl->patterns().positionCount());
  if (L.size() != length) L.resize(length);
  for (Vdouble& row : L) row.resize(rates.size());
  _impl->positionLikelihoods(et, sp, rates, L);
}

double likelihoodEngine::categoryLikelihoods(const tree& et, const stochasticProcess& sp, VVdouble& L) {
  const std::size_t length = static_cast<std::size_t>(_impl->patterns().positionCount());
  if (L.size() != length) L.resize(length);
  for (Vdouble& row : L) row.resize(static_cast<std::size_t>(sp.categories()));
  return _impl->categoryLikelihoods(et, sp, L);
}

double likelihoodEngine::patternCategoryLikelihoods(const tree& et, const stochasticProcess& sp, VVdouble& L) {
  const std::size_t rows = static_cast<std::size_t>(_impl->patterns().patternCount());
  if (L.size() != rows) L.resize(rows);
  for (Vdouble& row : L) row.resize(static_cast<std::size_t>(sp.categories()));
  return _impl->categoryLikelihoods(et, sp, L, true);
}

const sitePatterns& likelihoodEngine::patterns() const { return _impl->patterns(); }

std::uint64_t likelihoodEngine::nodesComputed() const { return _impl->nodesComputed(); }

std::size_t likelihoodEngine::partialBuffersHeld() const { return _impl->buffersHeld(); }

std::size_t likelihoodEngine::partialBufferLimit() const { return _impl->bufferLimit(); }

bool likelihoodEngine::usesReferencePath() const { return _impl->reference(); }
