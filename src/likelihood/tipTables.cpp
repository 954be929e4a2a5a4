#include "likelihood/tipTables.h"

#include <algorithm>
#include <unordered_map>

#include "likelihood/pruningKernel.h"

tipTables::tipTables(const sequenceContainer1G& sc, const sitePatterns& patterns)
    : _sc(&sc), _patterns(patterns.patternCount()) {
  std::unordered_map<int, int> indexOfCode;
  const std::size_t padded = pruningKernel::paddedPatterns(_patterns);
  int maxId = -1;
  for (const sequence& s : sc) maxId = std::max(maxId, s.id());
  _tipCodes.assign(static_cast<std::size_t>(maxId + 1), std::vector<int>());
  _codesUsed.assign(static_cast<std::size_t>(maxId + 1), std::vector<int>());
  for (const sequence& s : sc) {
    const std::size_t id = static_cast<std::size_t>(s.id());
    if (!_tipCodes[id].empty() || _patterns == 0) continue;
    const std::vector<int>& codes = patterns.codesOfSequence(s.id());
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

void tipTables::setStates(int n) {
  if (n == _states) return;
  _states = n;
  _relations.assign(_codeOfIndex.size() * static_cast<std::size_t>(n), 0.0);
  std::fill(_relationReady.begin(), _relationReady.end(), 0);
  _leafPartials.clear();
}

void tipTables::useSequence(int seqId) {
  const alphabet* alph = _sc->getAlphabet();
  const std::size_t n = static_cast<std::size_t>(_states);
  for (const int index : _codesUsed[static_cast<std::size_t>(seqId)]) {
    const std::size_t i = static_cast<std::size_t>(index);
    if (_relationReady[i]) continue;
    for (int c = 0; c < _states; ++c)
      _relations[i * n + static_cast<std::size_t>(c)] = static_cast<double>(alph->relations(_codeOfIndex[i], c));
    _relationReady[i] = 1;
  }
}

const double* tipTables::fillTable(int nodeId, int seqId, const double* matrix) {
  const std::size_t id = static_cast<std::size_t>(nodeId);
  if (_tables.size() <= id) _tables.resize(id + 1);
  std::vector<double>& table = _tables[id];
  table.resize(_codeOfIndex.size() * static_cast<std::size_t>(_states));
  const std::vector<int>& used = _codesUsed[static_cast<std::size_t>(seqId)];
  pruningKernel::tipSums(_states, matrix, _relations.data(), used.data(), static_cast<int>(used.size()), table.data());
  return table.data();
}

const double* tipTables::leafPartials(int seqId) {
  const std::size_t id = static_cast<std::size_t>(seqId);
  if (_leafPartials.size() < _tipCodes.size()) _leafPartials.resize(_tipCodes.size());
  std::vector<double>& buffer = _leafPartials[id];
  if (buffer.empty()) {
    buffer.resize(pruningKernel::bufferSize(_patterns, _states));
    pruningKernel::tipPartials(_states, _patterns, _tipCodes[id].data(), _relations.data(), buffer.data());
  }
  return buffer.data();
}
