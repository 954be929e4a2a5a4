#include "likelihood/likelihoodEngine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "common/errorMsg.h"
#include "likelihood/likelihoodComputation.h"
#include "trees/treeIt.h"

using dendrix_v1_0_0::tree;

namespace {

// ln 2 times the scaling exponent: the logarithm of one scaling step.
constexpr double logScaleStep = 0.69314718055994530942 * pruningKernel::scaleExponent;

// p * 2^(-scaleExponent * steps), exact while the result stays normal.
double unscale(double p, int steps) { return std::ldexp(p, -pruningKernel::scaleExponent * steps); }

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
    : _sc(&sc), _options(opt), _patterns(sc) {
  if (referenceRequested()) _options.reference = true;
  // The first sequence of a name in list order, as the container's lookup.
  for (const sequence& s : sc) _idOfName.emplace(s.name(), s.id());

  std::unordered_map<int, int> indexOfCode;
  const std::size_t padded = pruningKernel::paddedPatterns(_patterns.patternCount());
  int maxId = -1;
  for (const sequence& s : sc) maxId = std::max(maxId, s.id());
  _tipCodes.assign(static_cast<std::size_t>(maxId + 1), std::vector<int>());
  _codesUsed.assign(static_cast<std::size_t>(maxId + 1), std::vector<int>());
  for (const sequence& s : sc) {
    const std::size_t id = static_cast<std::size_t>(s.id());
    if (!_tipCodes[id].empty() || _patterns.patternCount() == 0) continue;
    const std::vector<int>& codes = _patterns.codesOfSequence(s.id());
    std::vector<int>& tip = _tipCodes[id];
    tip.reserve(padded);
    for (const int code : codes) {
      const auto [it, added] = indexOfCode.emplace(code, static_cast<int>(_codeOfIndex.size()));
      if (added) _codeOfIndex.push_back(code);
      tip.push_back(it->second);
    }
    // Padding lanes repeat the last pattern; their results are never read.
    while (tip.size() < padded) tip.push_back(tip.back());
    std::vector<int> used(tip.begin(), tip.end());
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    _codesUsed[id] = used;
  }
  _relationReady.assign(_codeOfIndex.size(), 0);
}

void likelihoodEngine::mapTree(const tree& et) {
  _nodes = et.getNodesNum();
  _rootId = et.getRoot()->id();
  std::size_t used = 0;
  // Post-order, sons in order, on a stack kept from call to call.
  _walk.clear();
  _walk.emplace_back(et.getRoot(), 0);
  while (!_walk.empty()) {
    const tree::TreeNode* node = _walk.back().first;
    const std::size_t nextSon = _walk.back().second;
    if (nextSon < node->sons.size()) {
      _walk.back().second = nextSon + 1;
      _walk.emplace_back(node->sons[nextSon], 0);
      continue;
    }
    _walk.pop_back();
    if (used == _order.size()) _order.emplace_back();
    step& s = _order[used++];
    s.nodeId = node->id();
    s.dis2father = node->dis2father();
    s.sons.clear();
    s.seqId = -1;
    if (node->isLeaf()) {
      const auto found = _idOfName.find(node->name());
      // A leaf that names no sequence: the container's lookup stops the
      // program as it does for the plain functions.
      if (found == _idOfName.end()) (void)(*_sc)[-1];
      s.seqId = found->second;
      continue;
    }
    for (int k = 0; k < node->getNumberOfSons(); ++k) s.sons.push_back(node->getSon(k)->id());
  }
  _order.resize(used);
  const std::size_t nodes = static_cast<std::size_t>(_nodes);
  _leafSeq.assign(nodes, -1);
  _lengthOf.assign(nodes, 0.0);
  for (const step& s : _order) {
    _leafSeq[static_cast<std::size_t>(s.nodeId)] = s.seqId;
    _lengthOf[static_cast<std::size_t>(s.nodeId)] = s.dis2father;
  }
  if (_partials.size() < nodes) {
    _partials.resize(nodes);
    _scales.resize(nodes);
    _tipTables.resize(nodes);
  }
}

void likelihoodEngine::prepareRelations(int n) {
  if (n != _relationStates) {
    _relationStates = n;
    _relations.assign(_codeOfIndex.size() * static_cast<std::size_t>(n), 0.0);
    std::fill(_relationReady.begin(), _relationReady.end(), 0);
    _leafBuffers.clear();
  }
  const alphabet* alph = _sc->getAlphabet();
  for (const step& s : _order) {
    if (s.seqId < 0) continue;
    for (const int index : _codesUsed[static_cast<std::size_t>(s.seqId)]) {
      if (_relationReady[static_cast<std::size_t>(index)]) continue;
      for (int c = 0; c < n; ++c)
        _relations[static_cast<std::size_t>(index) * static_cast<std::size_t>(n) + static_cast<std::size_t>(c)] =
            static_cast<double>(alph->relations(_codeOfIndex[static_cast<std::size_t>(index)], c));
      _relationReady[static_cast<std::size_t>(index)] = 1;
    }
  }
}

double* likelihoodEngine::matrixOf(int nodeId) {
  const std::size_t n = static_cast<std::size_t>(_relationStates);
  return _matrices.data() + static_cast<std::size_t>(nodeId) * n * n;
}

void likelihoodEngine::ensureSlots(int slots) {
  const std::size_t patterns = static_cast<std::size_t>(_patterns.patternCount());
  if (_siteL.size() < static_cast<std::size_t>(slots)) {
    _siteL.resize(static_cast<std::size_t>(slots));
    _siteScale.resize(static_cast<std::size_t>(slots));
  }
  for (int k = 0; k < slots; ++k) {
    _siteL[static_cast<std::size_t>(k)].resize(patterns);
    _siteScale[static_cast<std::size_t>(k)].resize(patterns);
  }
  const std::size_t n = static_cast<std::size_t>(_relationStates);
  _matrices.resize(static_cast<std::size_t>(_nodes) * n * n);
}

const double* likelihoodEngine::fillTipTable(int nodeId, int seqId, int n, const double* matrix) {
  std::vector<double>& table = _tipTables[static_cast<std::size_t>(nodeId)];
  table.resize(_codeOfIndex.size() * static_cast<std::size_t>(n));
  const std::vector<int>& used = _codesUsed[static_cast<std::size_t>(seqId)];
  pruningKernel::tipSums(n, matrix, _relations.data(), used.data(), static_cast<int>(used.size()), table.data());
  return table.data();
}

bool likelihoodEngine::prune(int n, const stochasticProcess& sp, int slot) {
  const int patterns = _patterns.patternCount();
  const std::size_t size = pruningKernel::bufferSize(patterns, n);
  const std::size_t padded = pruningKernel::paddedPatterns(patterns);
  const std::size_t ns = static_cast<std::size_t>(n);
  bool allZero = false;
  for (const step& s : _order) {
    const std::size_t id = static_cast<std::size_t>(s.nodeId);
    if (s.seqId >= 0) {
      const std::vector<int>& codes = _tipCodes[static_cast<std::size_t>(s.seqId)];
      if (_options.tipLookup && s.nodeId != _rootId) {
        (void)fillTipTable(s.nodeId, s.seqId, n, matrixOf(s.nodeId));
      } else {
        _partials[id].resize(size);
        _scales[id].assign(padded, 0);
        pruningKernel::tipPartials(n, patterns, codes.data(), _relations.data(), _partials[id].data());
      }
      continue;
    }
    _sons.clear();
    for (const int sonId : s.sons) {
      const std::size_t sid = static_cast<std::size_t>(sonId);
      pruningKernel::son sn;
      sn.matrix = matrixOf(sonId);
      const int sonSeq = _leafSeq[sid];
      if (_options.tipLookup && sonSeq >= 0) {
        sn.tipSums = _tipTables[sid].data();
        sn.tipCodes = _tipCodes[static_cast<std::size_t>(sonSeq)].data();
      } else {
        sn.partials = _partials[sid].data();
        sn.scale = _scales[sid].data();
      }
      _sons.push_back(sn);
    }
    _partials[id].resize(size);
    _scales[id].resize(padded);
    allZero = pruningKernel::updatePartials(n, patterns, _sons.data(), static_cast<int>(_sons.size()),
                                            _options.scaling, _partials[id].data(), _scales[id].data()) ||
              allZero;
  }
  _freq.resize(ns);
  for (int c = 0; c < n; ++c) _freq[static_cast<std::size_t>(c)] = sp.freq(c);
  const std::size_t root = static_cast<std::size_t>(_rootId);
  std::vector<double>& siteL = _siteL[static_cast<std::size_t>(slot)];
  pruningKernel::rootLikelihoods(n, patterns, _freq.data(), _partials[root].data(), siteL.data());
  std::copy(_scales[root].begin(), _scales[root].begin() + patterns, _siteScale[static_cast<std::size_t>(slot)].begin());
  return allZero;
}

void likelihoodEngine::fillCachedMatrix(const stochasticProcess& sp, int n, double t, double* m) const {
  const std::size_t ns = static_cast<std::size_t>(n);
  // Upper triangle from the process (its entries evaluated together, each
  // exactly as Pij_t gives it), lower triangle by detailed balance.
  sp.fillUpperPij_t(t, m);
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const double value = m[static_cast<std::size_t>(i) * ns + static_cast<std::size_t>(j)];
      const double fj = _freq[static_cast<std::size_t>(j)];
      if (fj == 0.0) errorMsg::reportError("error in function fillPij", 1);
      m[static_cast<std::size_t>(j) * ns + static_cast<std::size_t>(i)] = _freq[static_cast<std::size_t>(i)] * value / fj;
    }
  }
}

const double* likelihoodEngine::cachedMatrix(const stochasticProcess& sp, int n, double t) {
  std::uint64_t key = 0;
  std::memcpy(&key, &t, sizeof key);
  const auto found = _matrixMemo.find(key);
  if (found != _matrixMemo.end()) {
    found->second.lastUse = _evaluation;
    return found->second.values.data();
  }
  // A node of an evicted matrix is filled again: no allocation once the
  // memo has reached its working size.
  memoMatrix* slot = nullptr;
  if (_spareMatrices.empty()) {
    slot = &_matrixMemo[key];
  } else {
    auto node = std::move(_spareMatrices.back());
    _spareMatrices.pop_back();
    node.key() = key;
    slot = &_matrixMemo.insert(std::move(node)).position->second;
  }
  memoMatrix& entry = *slot;
  entry.values.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  entry.lastUse = _evaluation;
  fillCachedMatrix(sp, n, t, entry.values.data());
  return entry.values.data();
}

namespace {

std::uint64_t bitsOf(double x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// Labels of leaf sons: the sequence id with the top bit set, never a serial.
constexpr std::uint64_t leafLabel = std::uint64_t{1} << 63;

}  // namespace

std::uint64_t likelihoodEngine::processIdentity(const stochasticProcess& sp, int n) {
  // Everything a branch's matrix depends on besides its length: the model
  // (the accelerator and its value at a probe length), the frequencies, and
  // per category the factor and the global rate of t = (d * (r_k / g)) * g.
  const double g = sp.getGlobalRate();
  _signature.clear();
  _signature.push_back(static_cast<std::uint64_t>(n));
  _signature.push_back(static_cast<std::uint64_t>(sp.categories()));
  _signature.push_back(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(sp.getPijAccelerator())));
  _signature.push_back(bitsOf(_memoProbe));
  _signature.push_back(bitsOf(g));
  for (int c = 0; c < n; ++c) _signature.push_back(bitsOf(_freq[static_cast<std::size_t>(c)]));
  for (int k = 0; k < sp.categories(); ++k) _signature.push_back(bitsOf(sp.rates(k) / g));
  constexpr std::size_t remembered = 4;
  processEntry* oldest = nullptr;
  for (processEntry& e : _processes) {
    if (e.signature == _signature) {
      e.lastUse = _evaluation;
      return e.identity;
    }
    if (oldest == nullptr || e.lastUse < oldest->lastUse) oldest = &e;
  }
  if (_processes.size() < remembered) {
    _processes.emplace_back();
    oldest = &_processes.back();
  }
  oldest->signature = _signature;
  oldest->identity = ++_processCount;
  oldest->lastUse = _evaluation;
  return oldest->identity;
}

const double* likelihoodEngine::leafBuffer(int seqId) {
  const std::size_t id = static_cast<std::size_t>(seqId);
  if (_leafBuffers.size() < _tipCodes.size()) _leafBuffers.resize(_tipCodes.size());
  std::vector<double>& buffer = _leafBuffers[id];
  if (buffer.empty()) {
    const int patterns = _patterns.patternCount();
    buffer.resize(pruningKernel::bufferSize(patterns, _relationStates));
    pruningKernel::tipPartials(_relationStates, patterns, _tipCodes[id].data(), _relations.data(), buffer.data());
  }
  return buffer.data();
}

void likelihoodEngine::updateNode(const step& s, const stochasticProcess& sp, int n, std::uint64_t process) {
  const std::size_t id = static_cast<std::size_t>(s.nodeId);
  _label.clear();
  _label.push_back(process);
  for (const int sonId : s.sons) {
    const std::size_t sid = static_cast<std::size_t>(sonId);
    const int seq = _leafSeq[sid];
    _label.push_back(seq >= 0 ? (leafLabel | static_cast<std::uint64_t>(seq))
                              : _buffers[static_cast<std::size_t>(_usedBuffer[sid])].serial);
    _label.push_back(bitsOf(_lengthOf[sid]));
  }
  const int first = 2 * s.nodeId;
  for (const int b : {first, first + 1}) {
    labelledBuffer& buffer = _buffers[static_cast<std::size_t>(b)];
    if (buffer.serial != 0 && buffer.label == _label) {
      _usedBuffer[id] = b;
      return;
    }
  }
  // Never the kept buffer. The second buffer of a node exists only once the
  // first holds a kept state.
  const int target = (_keptBuffer[id] == first) ? first + 1 : first;
  labelledBuffer& buffer = _buffers[static_cast<std::size_t>(target)];
  buffer.label = _label;
  buffer.serial = ++_serial;
  _usedBuffer[id] = target;

  const int patterns = _patterns.patternCount();
  const std::size_t size = pruningKernel::bufferSize(patterns, n);
  const std::size_t padded = pruningKernel::paddedPatterns(patterns);
  const int categories = sp.categories();
  buffer.partials.resize(static_cast<std::size_t>(categories) * size);
  buffer.scales.resize(static_cast<std::size_t>(categories) * padded);
  const double g = sp.getGlobalRate();
  for (int k = 0; k < categories; ++k) {
    const std::size_t kk = static_cast<std::size_t>(k);
    // Branch length of category k: (d * (rate_k / g)) * g, in that order.
    const double factor = sp.rates(k) / g;
    _sons.clear();
    for (const int sonId : s.sons) {
      const std::size_t sid = static_cast<std::size_t>(sonId);
      pruningKernel::son sn;
      sn.matrix = cachedMatrix(sp, n, (_lengthOf[sid] * factor) * g);
      const int sonSeq = _leafSeq[sid];
      if (sonSeq >= 0 && _options.tipLookup) {
        sn.tipSums = fillTipTable(sonId, sonSeq, n, sn.matrix);
        sn.tipCodes = _tipCodes[static_cast<std::size_t>(sonSeq)].data();
      } else if (sonSeq >= 0) {
        sn.partials = leafBuffer(sonSeq);
        sn.scale = _zeroScales.data();
      } else {
        const labelledBuffer& sonBuffer = _buffers[static_cast<std::size_t>(_usedBuffer[sid])];
        sn.partials = sonBuffer.partials.data() + kk * size;
        sn.scale = sonBuffer.scales.data() + kk * padded;
      }
      _sons.push_back(sn);
    }
    (void)pruningKernel::updatePartials(n, patterns, _sons.data(), static_cast<int>(_sons.size()), _options.scaling,
                                        buffer.partials.data() + kk * size, buffer.scales.data() + kk * padded);
  }
}

void likelihoodEngine::keep() {
  if (_options.reference) return;
  if (!_reuse) {
    // From now on evaluations go through the labelled buffers; the state of
    // the last evaluation is found there after its next evaluation.
    _reuse = true;
    return;
  }
  _keptBuffer.assign(_usedBuffer.begin(), _usedBuffer.end());
}

double likelihoodEngine::treeLogLikelihood(const tree& et, const stochasticProcess& sp, const Vdouble* weights) {
  const int n = _sc->alphabetSize();
  if (_options.reference || sp.alphabetSize() != n)
    return likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, *_sc, sp, weights);
  mapTree(et);
  prepareRelations(n);
  const int categories = sp.categories();
  ensureSlots(categories);
  _freq.resize(static_cast<std::size_t>(n));
  for (int c = 0; c < n; ++c) _freq[static_cast<std::size_t>(c)] = sp.freq(c);
  // A matrix depends on the length and the model only: the memo holds while
  // the accelerator is the same object with the same probe value.
  const double probe = sp.Pij_t(0, n - 1, 0.123456789);
  if (_memoAccelerator != sp.getPijAccelerator() || _memoProbe != probe) {
    _matrixMemo.clear();
    _memoAccelerator = sp.getPijAccelerator();
    _memoProbe = probe;
  }
  ++_evaluation;
  if (!_reuse) {
    // A caller that never keeps a state (fitting a shape, one-off values)
    // gains nothing from labelled buffers: one category at a time, through
    // one buffer per node.
    const double g = sp.getGlobalRate();
    for (int k = 0; k < categories; ++k) {
      // Branch length of category k: (d * (rate_k / g)) * g, in that order.
      const double factor = sp.rates(k) / g;
      for (const step& s : _order) {
        if (s.nodeId != _rootId)
          fillCachedMatrix(sp, n, (_lengthOf[static_cast<std::size_t>(s.nodeId)] * factor) * g, matrixOf(s.nodeId));
      }
      (void)prune(n, sp, k);
    }
    return sumPatternLogs(sp, categories, weights);
  }
  const std::uint64_t process = processIdentity(sp, n);

  const int patterns = _patterns.patternCount();
  const std::size_t size = pruningKernel::bufferSize(patterns, n);
  const std::size_t padded = pruningKernel::paddedPatterns(patterns);
  const std::size_t nodes = static_cast<std::size_t>(_nodes);
  if (_buffers.size() < 2 * nodes) _buffers.resize(2 * nodes);
  _usedBuffer.assign(nodes, -1);
  if (_keptBuffer.size() < nodes) _keptBuffer.resize(nodes, -1);
  if (_zeroScales.size() != padded) _zeroScales.assign(padded, 0);
  for (const step& s : _order) {
    if (s.seqId < 0) updateNode(s, sp, n, process);
  }
  const std::size_t root = static_cast<std::size_t>(_rootId);
  const int rootSeq = _leafSeq[root];
  for (int k = 0; k < categories; ++k) {
    const std::size_t kk = static_cast<std::size_t>(k);
    const double* partials = nullptr;
    const int* scales = _zeroScales.data();
    if (rootSeq >= 0) {
      partials = leafBuffer(rootSeq);
    } else {
      const labelledBuffer& buffer = _buffers[static_cast<std::size_t>(_usedBuffer[root])];
      partials = buffer.partials.data() + kk * size;
      scales = buffer.scales.data() + kk * padded;
    }
    pruningKernel::rootLikelihoods(n, patterns, _freq.data(), partials, _siteL[kk].data());
    std::copy(scales, scales + patterns, _siteScale[kk].begin());
  }
  // Matrices not used in the last few evaluations leave the memo.
  constexpr unsigned long kept = 8;
  if (_evaluation % kept == 0) {
    for (auto it = _matrixMemo.begin(); it != _matrixMemo.end();) {
      if (_evaluation - it->second.lastUse < kept) {
        ++it;
        continue;
      }
      const auto next = std::next(it);
      _spareMatrices.push_back(_matrixMemo.extract(it));
      it = next;
    }
  }
  return sumPatternLogs(sp, categories, weights);
}

double likelihoodEngine::sumPatternLogs(const stochasticProcess& sp, int categories, const Vdouble* weights) {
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

void likelihoodEngine::positionLikelihoods(const tree& et, const stochasticProcess& sp, const Vdouble& rates,
                                           VVdouble& L) {
  const int length = _patterns.positionCount();
  const int count = static_cast<int>(rates.size());
  if (static_cast<int>(L.size()) != length) L.resize(static_cast<std::size_t>(length));
  for (Vdouble& row : L) row.resize(static_cast<std::size_t>(count));
  if (_options.reference) {
    for (int pos = 0; pos < length; ++pos) {
      for (int j = 0; j < count; ++j)
        L[static_cast<std::size_t>(pos)][static_cast<std::size_t>(j)] =
            likelihoodComputation::getLofPos(pos, et, *_sc, sp, rates[static_cast<std::size_t>(j)]);
    }
    return;
  }
  const int n = sp.alphabetSize();
  mapTree(et);
  prepareRelations(n);
  ensureSlots(count);
  bool anyZero = false;
  for (int j = 0; j < count; ++j) {
    const double gRate = rates[static_cast<std::size_t>(j)];
    // Every entry evaluated directly for the branch length gRate * d.
    for (const step& s : _order) {
      if (s.nodeId == _rootId) continue;
      const double t = gRate * s.dis2father;
      sp.fillPij_t(t, matrixOf(s.nodeId));
    }
    anyZero = prune(n, sp, j) || anyZero;
  }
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
