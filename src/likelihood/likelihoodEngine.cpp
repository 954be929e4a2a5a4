#include "likelihood/likelihoodEngine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/errorMsg.h"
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
  explicit implementation(const sequenceContainer1G& sc) : _sc(&sc), _patterns(sc) {}
  implementation(const implementation&) = delete;
  implementation& operator=(const implementation&) = delete;
  virtual ~implementation() = default;

  virtual double treeLogLikelihood(const tree& et, const stochasticProcess& sp, const Vdouble* weights) = 0;
  virtual void keep() = 0;
  virtual void positionLikelihoods(const tree& et, const stochasticProcess& sp, const Vdouble& rates, VVdouble& L) = 0;
  virtual std::uint64_t nodesComputed() const = 0;
  virtual bool reference() const = 0;
  const sitePatterns& patterns() const { return _patterns; }

protected:
  const sequenceContainer1G* _sc;
  sitePatterns _patterns;
};

namespace {

// ln 2 times the scaling exponent: the logarithm of one scaling step.
constexpr double logScaleStep = 0.69314718055994530942 * pruningKernel::scaleExponent;

// p * 2^(-scaleExponent * steps), exact while the result stays normal.
double unscale(double p, int steps) { return std::ldexp(p, -pruningKernel::scaleExponent * steps); }

// Every call forwarded to the plain functions of likelihoodComputation.
class referenceImplementation final : public likelihoodEngine::implementation {
public:
  using implementation::implementation;

  double treeLogLikelihood(const tree& et, const stochasticProcess& sp, const Vdouble* weights) override {
    return likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, *_sc, sp, weights);
  }
  void keep() override {}
  void positionLikelihoods(const tree& et, const stochasticProcess& sp, const Vdouble& rates, VVdouble& L) override {
    for (int pos = 0; pos < _patterns.positionCount(); ++pos) {
      for (std::size_t j = 0; j < rates.size(); ++j)
        L[static_cast<std::size_t>(pos)][j] = likelihoodComputation::getLofPos(pos, et, *_sc, sp, rates[j]);
    }
  }
  std::uint64_t nodesComputed() const override { return 0; }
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
};

// The fast path: the parts of the engine and the pipeline that joins them.
class pipelineImplementation final : public likelihoodEngine::implementation {
public:
  pipelineImplementation(const sequenceContainer1G& sc, const likelihoodEngine::options& opt)
      : implementation(sc), _options(opt), _map(sc), _tips(sc, _patterns) {}

  double treeLogLikelihood(const tree& et, const stochasticProcess& sp, const Vdouble* weights) override;
  void keep() override { _store.keep(); }
  void positionLikelihoods(const tree& et, const stochasticProcess& sp, const Vdouble& rates, VVdouble& L) override;
  std::uint64_t nodesComputed() const override { return _store.computed(); }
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
  // Upper triangle from the process (its entries evaluated together, each
  // exactly as Pij_t gives it), lower triangle by detailed balance.
  void fillDetailedBalance(const stochasticProcess& sp, int n, double t, double* m) const;
  // The whole-alignment value from the root likelihoods and scale counts of
  // every category.
  double sumPatternLogs(const stochasticProcess& sp, int categories, const Vdouble* weights);

  likelihoodEngine::options _options;
  treeMapping _map;
  tipTables _tips;
  matrixMemo _memo;
  partialStore _store;
  std::vector<double> _blockMatrices;  // the filled matrices of one block
  std::vector<pruningKernel::son> _sons;
  std::vector<double> _freq;
  std::vector<std::vector<double>> _siteL;   // per category, per pattern
  std::vector<std::vector<int>> _siteScale;  // per category, per pattern
  std::vector<double> _patternLog;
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
  const int patterns = _patterns.patternCount();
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
  bool allZero = false;
  for (int first = 0; first < categories; first += block) {
    const int last = std::min(categories, first + block);
    matrices.beginBlock(first, last);
    for (const treeMapping::step& s : _map.order()) {
      if (s.seqId >= 0) continue;
      int* scales = nullptr;
      double* target = _store.target(s, _map, process, scales);
      if (target == nullptr) continue;  // labelled exactly so: computed before
      for (int k = first; k < last; ++k) {
        const int inBlock = k - first;
        _sons.clear();
        for (const int sonId : s.sons) {
          pruningKernel::son sn;
          sn.matrix = matrices.matrix(sonId, k);
          const int sonSeq = _map.leafSeq(sonId);
          if (sonSeq >= 0 && _options.tipLookup) {
            sn.tipSums = _tips.table(sonId, k, sonSeq, matrices.key(sonId, k), sn.matrix);
            sn.tipCodes = _tips.codes(sonSeq);
          } else if (sonSeq >= 0) {
            sn.partials = _tips.leafPartials(sonSeq);
            sn.scale = _store.zeroScales();
          } else {
            sn.partials = _store.partials(sonId, inBlock);
            sn.scale = _store.scales(sonId, inBlock);
          }
          _sons.push_back(sn);
        }
        const std::size_t kk = static_cast<std::size_t>(inBlock);
        allZero = pruningKernel::updatePartials(n, patterns, _sons.data(), static_cast<int>(_sons.size()),
                                                _options.scaling, target + kk * size, scales + kk * padded) ||
                  allZero;
      }
    }
    const int root = _map.root();
    const int rootSeq = _map.leafSeq(root);
    for (int k = first; k < last; ++k) {
      const double* partials = rootSeq >= 0 ? _tips.leafPartials(rootSeq) : _store.partials(root, k - first);
      const int* scales = rootSeq >= 0 ? _store.zeroScales() : _store.scales(root, k - first);
      const std::size_t kk = static_cast<std::size_t>(k);
      pruningKernel::rootLikelihoods(n, patterns, _freq.data(), partials, _siteL[kk].data());
      std::copy(scales, scales + patterns, _siteScale[kk].begin());
    }
  }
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
    _memo.beginEvaluation(accelerator);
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
  const int patterns = _patterns.patternCount();
  _patternLog.resize(static_cast<std::size_t>(patterns));
  for (int p = 0; p < patterns; ++p) {
    const std::size_t pp = static_cast<std::size_t>(p);
    int least = INT_MAX;
    for (int k = 0; k < categories; ++k) least = std::min(least, _siteScale[static_cast<std::size_t>(k)][pp]);
    double prob = 0.0;
    for (int k = 0; k < categories; ++k) {
      const std::size_t kk = static_cast<std::size_t>(k);
      const int steps = _siteScale[kk][pp] - least;
      prob += sp.ratesProb(k) * (steps == 0 ? _siteL[kk][pp] : unscale(_siteL[kk][pp], steps));
    }
    double logProb = std::log(prob);
    if (least > 0) logProb -= static_cast<double>(least) * logScaleStep;
    _patternLog[pp] = logProb;
  }
  // Summed in position order, as the plain function sums.
  double total = 0.0;
  const int length = _patterns.positionCount();
  for (int pos = 0; pos < length; ++pos) {
    const double term = _patternLog[static_cast<std::size_t>(_patterns.patternOfPosition(pos))];
    total += (weights != nullptr) ? term * (*weights)[static_cast<std::size_t>(pos)] : term;
  }
  return total;
}

void pipelineImplementation::positionLikelihoods(const tree& et, const stochasticProcess& sp, const Vdouble& rates,
                                                 VVdouble& L) {
  const int length = _patterns.positionCount();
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
  const bool anyZero = evaluate(partialStore::policy::oneCategory, n, count, parameterHash::unknown, matrices);
  if (anyZero) {
    // An all-zero node gives a zero root likelihood. The first such position
    // and rate, in the plain function's order, is handed to it: it writes its
    // diagnostic and stops the program.
    for (int pos = 0; pos < length; ++pos) {
      const std::size_t p = static_cast<std::size_t>(_patterns.patternOfPosition(pos));
      for (int j = 0; j < count; ++j) {
        if (_siteL[static_cast<std::size_t>(j)][p] == 0.0)
          (void)likelihoodComputation::getLofPos(pos, et, *_sc, sp, rates[static_cast<std::size_t>(j)]);
      }
    }
  }
  for (int pos = 0; pos < length; ++pos) {
    const std::size_t p = static_cast<std::size_t>(_patterns.patternOfPosition(pos));
    int least = INT_MAX;
    for (int j = 0; j < count; ++j) least = std::min(least, _siteScale[static_cast<std::size_t>(j)][p]);
    Vdouble& row = L[static_cast<std::size_t>(pos)];
    for (int j = 0; j < count; ++j) {
      const std::size_t jj = static_cast<std::size_t>(j);
      const int steps = _siteScale[jj][p] - least;
      row[jj] = (steps == 0) ? _siteL[jj][p] : unscale(_siteL[jj][p], steps);
    }
  }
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

likelihoodEngine::likelihoodEngine(const sequenceContainer1G& sc, const options& opt) {
  if (opt.reference || referenceRequested()) {
    _impl = std::make_unique<referenceImplementation>(sc);
  } else {
    _impl = std::make_unique<pipelineImplementation>(sc, opt);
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

const sitePatterns& likelihoodEngine::patterns() const { return _impl->patterns(); }

std::uint64_t likelihoodEngine::nodesComputed() const { return _impl->nodesComputed(); }

bool likelihoodEngine::usesReferencePath() const { return _impl->reference(); }
