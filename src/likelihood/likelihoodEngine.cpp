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
  const std::size_t nodes = static_cast<std::size_t>(_nodes);
  _leafSeq.assign(nodes, -1);
  _lengthOf.assign(nodes, 0.0);
  dendrix_v1_0_0::treeIterDownTopConst it(et);
  for (const tree::TreeNode* node = it.first(); node != nullptr; node = it.next()) {
    if (used == _order.size()) _order.emplace_back();
    step& s = _order[used++];
    s.nodeId = node->id();
    s.sons.clear();
    s.seqId = -1;
    _lengthOf[static_cast<std::size_t>(s.nodeId)] = node->dis2father();
    if (node->isLeaf()) {
      const auto found = _idOfName.find(node->name());
      // A leaf that names no sequence: the container's lookup stops the
      // program as it does for the plain functions.
      if (found == _idOfName.end()) (void)(*_sc)[-1];
      s.seqId = found->second;
      _leafSeq[static_cast<std::size_t>(s.nodeId)] = s.seqId;
      continue;
    }
    for (int k = 0; k < node->getNumberOfSons(); ++k) s.sons.push_back(node->getSon(k)->id());
  }
  _order.resize(used);
  if (_buffers.size() < 2 * nodes) {
    _buffers.resize(2 * nodes);
    _classBuffers.resize(2 * nodes);
    _tipTables.resize(nodes);
  }
  _usedBuffer.assign(nodes, -1);
  _usedClasses.assign(nodes, -1);
  if (_keptBuffer.size() < nodes) {
    _keptBuffer.resize(nodes, -1);
    _keptClasses.resize(nodes, -1);
  }
}

void likelihoodEngine::prepareRelations(int n) {
  if (n != _relationStates) {
    _relationStates = n;
    _relations.assign(_codeOfIndex.size() * static_cast<std::size_t>(n), 0.0);
    std::fill(_relationReady.begin(), _relationReady.end(), 0);
    _leafBuffers.clear();
    _codeBuffer.clear();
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

void likelihoodEngine::checkMemo(const stochasticProcess& sp, int n) {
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
}

const double* likelihoodEngine::cachedMatrix(const stochasticProcess& sp, int n, double t) {
  std::uint64_t key = 0;
  std::memcpy(&key, &t, sizeof key);
  const auto found = _matrixMemo.find(key);
  if (found != _matrixMemo.end()) {
    found->second.lastUse = _evaluation;
    return found->second.values.data();
  }
  const std::size_t ns = static_cast<std::size_t>(n);
  memoMatrix& entry = _matrixMemo[key];
  entry.values.resize(ns * ns);
  entry.lastUse = _evaluation;
  double* m = entry.values.data();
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
  return m;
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

bool likelihoodEngine::multiplySums(int n, int classes, const sonSums* sons, int sonCount, bool scaling,
                                    double* parent, int* parentScale) {
  static_assert(pruningKernel::scaleExponent == 256, "the threshold and the factor are 2^-256 and 2^256");
  constexpr std::size_t lanes = pruningKernel::laneWidth;
  constexpr double threshold = 0x1p-256;
  constexpr double factor = 0x1p256;
  const std::size_t ns = static_cast<std::size_t>(n);
  const std::size_t padded = pruningKernel::paddedPatterns(classes);
  bool allZeroSeen = false;
  for (std::size_t u = 0; u < padded; ++u) {
    double* out = parent + (u / lanes) * ns * lanes + u % lanes;
    for (std::size_t c = 0; c < ns; ++c) out[c * lanes] = 1.0;
    int scale = 0;
    for (int s = 0; s < sonCount; ++s) {
      const sonSums& sn = sons[s];
      const std::size_t v = static_cast<std::size_t>(sn.classOf[u]);
      if (sn.blocked) {
        const double* in = sn.values + (v / lanes) * ns * lanes + v % lanes;
        for (std::size_t c = 0; c < ns; ++c) out[c * lanes] *= in[c * lanes];
      } else {
        const double* in = sn.values + v * ns;
        for (std::size_t c = 0; c < ns; ++c) out[c * lanes] *= in[c];
      }
      if (sn.scale != nullptr) scale += sn.scale[v];
    }
    double largest = 0.0;
    for (std::size_t c = 0; c < ns; ++c) {
      const double x = std::fabs(out[c * lanes]);
      largest = (x > largest) ? x : largest;
    }
    if (largest == 0.0) {
      if (u < static_cast<std::size_t>(classes)) allZeroSeen = true;
    } else if (scaling && largest < threshold) {
      for (std::size_t c = 0; c < ns; ++c) out[c * lanes] *= factor;
      scale += 1;
    }
    parentScale[u] = scale;
  }
  return allZeroSeen;
}

std::uint64_t likelihoodEngine::processIdentity(const stochasticProcess& sp, int n, form f, const Vdouble* rates) {
  // Everything a branch's matrix depends on besides its length: the form,
  // the model (the accelerator and its value at a probe length), the
  // frequencies, and per category the factor and the global rate of
  // t = (d * (r_k / g)) * g, or the rate of t = r * d.
  _signature.clear();
  _signature.push_back(f == form::cached ? 1 : 2);
  _signature.push_back(static_cast<std::uint64_t>(n));
  _signature.push_back(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(sp.getPijAccelerator())));
  _signature.push_back(bitsOf(_memoProbe));
  for (int c = 0; c < n; ++c) _signature.push_back(bitsOf(_freq[static_cast<std::size_t>(c)]));
  if (f == form::cached) {
    const double g = sp.getGlobalRate();
    _signature.push_back(bitsOf(g));
    _signature.push_back(static_cast<std::uint64_t>(sp.categories()));
    for (int k = 0; k < sp.categories(); ++k) _signature.push_back(bitsOf(sp.rates(k) / g));
  } else {
    _signature.push_back(static_cast<std::uint64_t>(rates->size()));
    for (const double r : *rates) _signature.push_back(bitsOf(r));
  }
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

const double* likelihoodEngine::codeBuffer() {
  if (_codeBuffer.empty()) {
    const int codes = static_cast<int>(_codeOfIndex.size());
    std::vector<int> identity(pruningKernel::paddedPatterns(codes));
    for (std::size_t i = 0; i < identity.size(); ++i) identity[i] = std::min(static_cast<int>(i), codes - 1);
    _codeBuffer.resize(pruningKernel::bufferSize(codes, _relationStates));
    // Every code's relations (also of codes not yet needed by any leaf).
    const alphabet* alph = _sc->getAlphabet();
    std::vector<double> relations(static_cast<std::size_t>(codes) * static_cast<std::size_t>(_relationStates));
    for (int i = 0; i < codes; ++i)
      for (int c = 0; c < _relationStates; ++c)
        relations[static_cast<std::size_t>(i * _relationStates + c)] =
            static_cast<double>(alph->relations(_codeOfIndex[static_cast<std::size_t>(i)], c));
    pruningKernel::tipPartials(_relationStates, codes, identity.data(), relations.data(), _codeBuffer.data());
  }
  return _codeBuffer.data();
}

int likelihoodEngine::pick(int first, const std::vector<int>& kept, std::size_t id, unsigned long lastFirst,
                           unsigned long lastSecond) const {
  // Never the kept buffer; otherwise the one used least recently.
  if (kept[id] == first) return first + 1;
  if (kept[id] == first + 1) return first;
  return (lastSecond < lastFirst) ? first + 1 : first;
}

const likelihoodEngine::classBuffer& likelihoodEngine::classesOf(const step& s) {
  const std::size_t id = static_cast<std::size_t>(s.nodeId);
  const int codes = static_cast<int>(_codeOfIndex.size());
  _label.clear();
  for (const int sonId : s.sons) {
    const int seq = _leafSeq[static_cast<std::size_t>(sonId)];
    _label.push_back(seq >= 0 ? (leafLabel | static_cast<std::uint64_t>(seq))
                              : _classBuffers[static_cast<std::size_t>(_usedClasses[static_cast<std::size_t>(sonId)])].serial);
  }
  const int first = 2 * s.nodeId;
  for (const int b : {first, first + 1}) {
    classBuffer& buffer = _classBuffers[static_cast<std::size_t>(b)];
    if (buffer.serial != 0 && buffer.label == _label) {
      buffer.lastUse = _evaluation;
      _usedClasses[id] = b;
      return buffer;
    }
  }
  const int target = pick(first, _keptClasses, id, _classBuffers[static_cast<std::size_t>(first)].lastUse,
                          _classBuffers[static_cast<std::size_t>(first + 1)].lastUse);
  classBuffer& buffer = _classBuffers[static_cast<std::size_t>(target)];
  buffer.label = _label;
  buffer.serial = ++_classSerial;
  buffer.lastUse = _evaluation;
  _usedClasses[id] = target;

  // Classes in order of first appearance of the sons' classes, combined son
  // after son: (class so far, class of the next son) -> class so far.
  const std::size_t patterns = static_cast<std::size_t>(_patterns.patternCount());
  const auto sonClass = [&](int sonId) -> const int* {
    const int seq = _leafSeq[static_cast<std::size_t>(sonId)];
    if (seq >= 0) return _tipCodes[static_cast<std::size_t>(seq)].data();
    return _classBuffers[static_cast<std::size_t>(_usedClasses[static_cast<std::size_t>(sonId)])].classOf.data();
  };
  const auto sonCount = [&](int sonId) -> std::uint64_t {
    const int seq = _leafSeq[static_cast<std::size_t>(sonId)];
    if (seq >= 0) return static_cast<std::uint64_t>(codes);
    return static_cast<std::uint64_t>(
        _classBuffers[static_cast<std::size_t>(_usedClasses[static_cast<std::size_t>(sonId)])].classes);
  };
  _combined.assign(patterns, 0);
  std::uint64_t count = 1;
  for (const int sonId : s.sons) {
    const int* cls = sonClass(sonId);
    const std::uint64_t width = sonCount(sonId);
    _classIds.clear();
    for (std::size_t p = 0; p < patterns; ++p) {
      const std::uint64_t key = static_cast<std::uint64_t>(_combined[p]) * width + static_cast<std::uint64_t>(cls[p]);
      _combined[p] = _classIds.emplace(key, static_cast<int>(_classIds.size())).first->second;
    }
    count = _classIds.size();
  }
  const int classes = patterns == 0 ? 0 : static_cast<int>(count);
  buffer.classes = classes;
  buffer.classOf.assign(_combined.begin(), _combined.end());
  // Padding patterns repeat the last one, as the tips' codes do.
  const std::size_t paddedPatterns = pruningKernel::paddedPatterns(static_cast<int>(patterns));
  while (buffer.classOf.size() < paddedPatterns) buffer.classOf.push_back(buffer.classOf.back());
  // A representative pattern of every class, and the sons' classes there.
  const std::size_t padded = pruningKernel::paddedPatterns(classes);
  _representative.assign(padded, -1);
  for (std::size_t p = patterns; p-- > 0;) _representative[static_cast<std::size_t>(_combined[p])] = static_cast<int>(p);
  for (std::size_t u = static_cast<std::size_t>(classes); u < padded; ++u)
    _representative[u] = _representative[static_cast<std::size_t>(classes - 1)];
  buffer.sonClasses.resize(s.sons.size() * padded);
  for (std::size_t j = 0; j < s.sons.size(); ++j) {
    const int* cls = sonClass(s.sons[j]);
    for (std::size_t u = 0; u < padded; ++u)
      buffer.sonClasses[j * padded + u] = cls[static_cast<std::size_t>(_representative[u])];
  }
  return buffer;
}

const likelihoodEngine::labelledBuffer& likelihoodEngine::updateNode(const step& s, const stochasticProcess& sp, int n,
                                                                     int categories, std::uint64_t process, form f,
                                                                     const Vdouble* rates) {
  const std::size_t id = static_cast<std::size_t>(s.nodeId);
  const classBuffer& classes = classesOf(s);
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
      buffer.lastUse = _evaluation;
      _usedBuffer[id] = b;
      return buffer;
    }
  }
  const int target = pick(first, _keptBuffer, id, _buffers[static_cast<std::size_t>(first)].lastUse,
                          _buffers[static_cast<std::size_t>(first + 1)].lastUse);
  labelledBuffer& buffer = _buffers[static_cast<std::size_t>(target)];
  buffer.label = _label;
  buffer.serial = ++_serial;
  buffer.lastUse = _evaluation;
  buffer.allZero = false;
  _usedBuffer[id] = target;

  const int count = classes.classes;
  const std::size_t size = pruningKernel::bufferSize(count, n);
  const std::size_t padded = pruningKernel::paddedPatterns(count);
  buffer.partials.resize(static_cast<std::size_t>(categories) * size);
  buffer.scales.resize(static_cast<std::size_t>(categories) * padded);
  const std::size_t ns = static_cast<std::size_t>(n);
  const std::size_t sons = s.sons.size();
  if (_sonSums.size() < sons) {
    _sonSums.resize(sons);
    _sumScratch.resize(sons);
    _sonMatrix.resize(sons);
  }
  // When every inner son has as many classes as this node, its classes are
  // this node's (both in order of first appearance): its values multiply
  // this node's directly, block by block, as in the plain pass over patterns.
  bool direct = true;
  for (const int sonId : s.sons) {
    const std::size_t sid = static_cast<std::size_t>(sonId);
    if (_leafSeq[sid] >= 0) {
      direct = direct && _options.tipLookup;
    } else {
      direct = direct && _classBuffers[static_cast<std::size_t>(_usedClasses[sid])].classes == count;
    }
  }
  std::vector<sonSums>& sums = _sums;
  sums.resize(sons);
  _sons.resize(sons);
  const double g = sp.getGlobalRate();
  for (int k = 0; k < categories; ++k) {
    const std::size_t kk = static_cast<std::size_t>(k);
    for (std::size_t j = 0; j < sons; ++j) {
      const std::size_t sid = static_cast<std::size_t>(s.sons[j]);
      const double d = _lengthOf[sid];
      const double* matrix = nullptr;
      if (f == form::cached) {
        // Branch length of category k: (d * (rate_k / g)) * g, in that order.
        matrix = cachedMatrix(sp, n, (d * (sp.rates(k) / g)) * g);
      } else {
        // Every entry evaluated directly for the branch length r * d.
        _sonMatrix[j].resize(ns * ns);
        sp.fillPij_t((*rates)[kk] * d, _sonMatrix[j].data());
        matrix = _sonMatrix[j].data();
      }
      sonSums& sn = sums[j];
      sn.classOf = classes.sonClasses.data() + j * padded;
      const int seq = _leafSeq[sid];
      if (direct) {
        pruningKernel::son& one = _sons[j];
        one = pruningKernel::son();
        one.matrix = matrix;
        if (seq >= 0) {
          std::vector<double>& table = _tipTables[sid];
          table.resize(_codeOfIndex.size() * ns);
          const std::vector<int>& used = _codesUsed[static_cast<std::size_t>(seq)];
          pruningKernel::tipSums(n, matrix, _relations.data(), used.data(), static_cast<int>(used.size()), table.data());
          one.tipSums = table.data();
          one.tipCodes = sn.classOf;
        } else {
          const labelledBuffer& sonBuffer = _buffers[static_cast<std::size_t>(_usedBuffer[sid])];
          one.partials = sonBuffer.partials.data() + kk * size;
          one.scale = sonBuffer.scales.data() + kk * padded;
        }
        continue;
      }
      if (seq >= 0 && _options.tipLookup) {
        std::vector<double>& table = _tipTables[sid];
        table.resize(_codeOfIndex.size() * ns);
        const std::vector<int>& used = _codesUsed[static_cast<std::size_t>(seq)];
        pruningKernel::tipSums(n, matrix, _relations.data(), used.data(), static_cast<int>(used.size()), table.data());
        sn.values = table.data();
        sn.blocked = false;
        sn.scale = nullptr;
        continue;
      }
      // The son's sums once per class of the son.
      pruningKernel::son one;
      one.matrix = matrix;
      int sonClassCount = 0;
      if (seq >= 0) {
        sonClassCount = static_cast<int>(_codeOfIndex.size());
        one.partials = codeBuffer();
        one.scale = _zeroScales.data();
        sn.scale = nullptr;
      } else {
        const classBuffer& sonClasses = _classBuffers[static_cast<std::size_t>(_usedClasses[sid])];
        const labelledBuffer& sonBuffer = _buffers[static_cast<std::size_t>(_usedBuffer[sid])];
        sonClassCount = sonClasses.classes;
        one.partials = sonBuffer.partials.data() + kk * pruningKernel::bufferSize(sonClassCount, n);
        one.scale = sonBuffer.scales.data() + kk * pruningKernel::paddedPatterns(sonClassCount);
        sn.scale = one.scale;
      }
      _sonSums[j].resize(pruningKernel::bufferSize(sonClassCount, n));
      _sumScratch[j].resize(pruningKernel::paddedPatterns(sonClassCount));
      (void)pruningKernel::updatePartials(n, sonClassCount, &one, 1, false, _sonSums[j].data(), _sumScratch[j].data());
      sn.values = _sonSums[j].data();
      sn.blocked = true;
    }
    if (direct) {
      buffer.allZero = pruningKernel::updatePartials(n, count, _sons.data(), static_cast<int>(sons), _options.scaling,
                                                     buffer.partials.data() + kk * size,
                                                     buffer.scales.data() + kk * padded) ||
                       buffer.allZero;
      continue;
    }
    buffer.allZero = multiplySums(n, count, sums.data(), static_cast<int>(sons), _options.scaling,
                                  buffer.partials.data() + kk * size, buffer.scales.data() + kk * padded) ||
                     buffer.allZero;
  }
  return buffer;
}

bool likelihoodEngine::evaluate(const stochasticProcess& sp, int n, int categories, form f, const Vdouble* rates) {
  ++_evaluation;
  const std::uint64_t process = processIdentity(sp, n, f, rates);
  const int patterns = _patterns.patternCount();
  const std::size_t padded = pruningKernel::paddedPatterns(std::max(patterns, static_cast<int>(_codeOfIndex.size())));
  if (_zeroScales.size() < padded) _zeroScales.assign(padded, 0);
  if (_siteL.size() < static_cast<std::size_t>(categories)) {
    _siteL.resize(static_cast<std::size_t>(categories));
    _siteScale.resize(static_cast<std::size_t>(categories));
  }
  for (int k = 0; k < categories; ++k) {
    _siteL[static_cast<std::size_t>(k)].resize(static_cast<std::size_t>(patterns));
    _siteScale[static_cast<std::size_t>(k)].resize(static_cast<std::size_t>(patterns));
  }
  bool allZero = false;
  for (const step& s : _order) {
    if (s.seqId < 0) allZero = updateNode(s, sp, n, categories, process, f, rates).allZero || allZero;
  }
  const std::size_t root = static_cast<std::size_t>(_rootId);
  const int rootSeq = _leafSeq[root];
  for (int k = 0; k < categories; ++k) {
    const std::size_t kk = static_cast<std::size_t>(k);
    std::vector<double>& siteL = _siteL[kk];
    std::vector<int>& siteScale = _siteScale[kk];
    if (rootSeq >= 0) {
      pruningKernel::rootLikelihoods(n, patterns, _freq.data(), leafBuffer(rootSeq), siteL.data());
      std::fill(siteScale.begin(), siteScale.end(), 0);
      continue;
    }
    const classBuffer& classes = _classBuffers[static_cast<std::size_t>(_usedClasses[root])];
    const labelledBuffer& buffer = _buffers[static_cast<std::size_t>(_usedBuffer[root])];
    const int count = classes.classes;
    _rootL.resize(static_cast<std::size_t>(count));
    pruningKernel::rootLikelihoods(n, count, _freq.data(), buffer.partials.data() + kk * pruningKernel::bufferSize(count, n),
                                   _rootL.data());
    const int* scales = buffer.scales.data() + kk * pruningKernel::paddedPatterns(count);
    for (int p = 0; p < patterns; ++p) {
      const std::size_t u = static_cast<std::size_t>(classes.classOf[static_cast<std::size_t>(p)]);
      siteL[static_cast<std::size_t>(p)] = _rootL[u];
      siteScale[static_cast<std::size_t>(p)] = scales[u];
    }
  }
  // Matrices not used in the last few evaluations leave the memo.
  constexpr unsigned long kept = 8;
  if (_evaluation % kept == 0) {
    for (auto it = _matrixMemo.begin(); it != _matrixMemo.end();) {
      it = (_evaluation - it->second.lastUse >= kept) ? _matrixMemo.erase(it) : std::next(it);
    }
  }
  return allZero;
}

void likelihoodEngine::keep() {
  if (_options.reference) return;
  _keptBuffer.assign(_usedBuffer.begin(), _usedBuffer.end());
  _keptClasses.assign(_usedClasses.begin(), _usedClasses.end());
}

double likelihoodEngine::treeLogLikelihood(const tree& et, const stochasticProcess& sp, const Vdouble* weights) {
  const int n = _sc->alphabetSize();
  if (_options.reference || sp.alphabetSize() != n)
    return likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(et, *_sc, sp, weights);
  mapTree(et);
  prepareRelations(n);
  checkMemo(sp, n);
  const int categories = sp.categories();
  (void)evaluate(sp, n, categories, form::cached, nullptr);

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
  checkMemo(sp, n);
  const bool anyZero = evaluate(sp, n, count, form::rate, &rates);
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
