#include "likelihood/tipTables.h"

#include <algorithm>
#include <unordered_map>

#include "likelihood/pruningKernel.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VANTREL_TIPS_PERMUTE 1
#endif

namespace {

#ifdef VANTREL_TIPS_PERMUTE
// Whether the processor has AVX-512 (the permutes below).
bool permutesAvailable() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
  }();
  return available;
}

// Every row c of the table by columns from row c of the matrix (n <= 24
// states, at most three vectors of eight): slot s of the row takes 0 +
// matrix[c][states[s]], picked by permutes across the row's vectors, for
// the stride slots (a multiple of 8) of every row.
__attribute__((target("avx512f"))) void permuteColumns(std::size_t n, const double* matrix, const long long* states,
                                                       std::size_t stride, double* out) {
  const __m512d zero = _mm512_setzero_pd();
  const std::size_t vectors = (n + 7) / 8;
  const __mmask8 lastMask = static_cast<__mmask8>((1u << (n - 8 * (vectors - 1))) - 1u);
  for (std::size_t c = 0; c < n; ++c) {
    const double* const row = matrix + c * n;
    __m512d part[3] = {zero, zero, zero};
    for (std::size_t v = 0; v + 1 < vectors; ++v) part[v] = _mm512_loadu_pd(row + 8 * v);
    part[vectors - 1] = _mm512_maskz_loadu_pd(lastMask, row + 8 * (vectors - 1));
    double* const column = out + c * stride;
    for (std::size_t s = 0; s < stride; s += 8) {
      const __m512i index = _mm512_loadu_si512(states + s);
      __m512d value = _mm512_permutex2var_pd(part[0], index, part[1]);
      if (vectors > 2) {
        const __mmask8 high = _mm512_cmpge_epi64_mask(index, _mm512_set1_epi64(16));
        value = _mm512_mask_blend_pd(high, value, _mm512_permutex2var_pd(part[2], index, part[2]));
      }
      _mm512_storeu_pd(column + s, _mm512_add_pd(zero, value));
    }
  }
}

// The 8 x 8 block of the matrix at rows r0 and columns c0 (rows and columns
// past n read as zeros) into the transposed matrix t (24 x 24):
// t[(c0 + q) * 24 + r0 + e] = matrix[(r0 + e) * n + c0 + q], by three rounds of
// two-source permutes.
__attribute__((target("avx512f"))) void transposeBlock(std::size_t n, const double* matrix, std::size_t r0,
                                                       std::size_t c0, double* t) {
  const std::size_t columns = std::min<std::size_t>(8, n - c0);
  const __mmask8 mask = static_cast<__mmask8>((1u << columns) - 1u);
  __m512d r[8];
  for (std::size_t e = 0; e < 8; ++e)
    r[e] = r0 + e < n ? _mm512_maskz_loadu_pd(mask, matrix + (r0 + e) * n + c0) : _mm512_setzero_pd();
  const __m512i even = _mm512_set_epi64(14, 6, 12, 4, 10, 2, 8, 0);
  const __m512i odd = _mm512_set_epi64(15, 7, 13, 5, 11, 3, 9, 1);
  __m512d u[8];
  for (std::size_t e = 0; e < 8; e += 2) {
    u[e] = _mm512_permutex2var_pd(r[e], even, r[e + 1]);
    u[e + 1] = _mm512_permutex2var_pd(r[e], odd, r[e + 1]);
  }
  const __m512i low = _mm512_set_epi64(13, 12, 5, 4, 9, 8, 1, 0);
  const __m512i high = _mm512_set_epi64(15, 14, 7, 6, 11, 10, 3, 2);
  for (std::size_t e = 0; e < 8; e += 4) {
    for (std::size_t h = 0; h < 2; ++h) {
      r[e + h] = _mm512_permutex2var_pd(u[e + h], low, u[e + h + 2]);
      r[e + h + 2] = _mm512_permutex2var_pd(u[e + h], high, u[e + h + 2]);
    }
  }
  const __m512i front = _mm512_set_epi64(11, 10, 9, 8, 3, 2, 1, 0);
  const __m512i back = _mm512_set_epi64(15, 14, 13, 12, 7, 6, 5, 4);
  for (std::size_t h = 0; h < 4; ++h) {
    _mm512_storeu_pd(t + (c0 + h) * 24 + r0, _mm512_permutex2var_pd(r[h], front, r[h + 4]));
    _mm512_storeu_pd(t + (c0 + h + 4) * 24 + r0, _mm512_permutex2var_pd(r[h], back, r[h + 4]));
  }
}

// The sums of the codes `others` (pruningKernel::tipSums: for every state
// c, 0 + matrix[c][0] relation(code, 0) + .. in increasing k) into their
// slots of the table by columns, the states c side by side: the matrix is
// transposed once for all of them (n <= 24).
__attribute__((target("avx512f"))) void otherColumns(std::size_t n, const double* matrix, const double* relations,
                                                     const std::vector<int>& others, std::size_t stride,
                                                     double* out) {
  alignas(64) double t[24 * 24];
  for (std::size_t r0 = 0; r0 < n; r0 += 8) {
    for (std::size_t c0 = 0; c0 < n; c0 += 8) transposeBlock(n, matrix, r0, c0, t);
  }
  const std::size_t vectors = (n + 7) / 8;
  alignas(64) double sums[24];
  for (const int index : others) {
    const double* const rel = relations + static_cast<std::size_t>(index) * n;
    __m512d acc[3] = {_mm512_setzero_pd(), _mm512_setzero_pd(), _mm512_setzero_pd()};
    for (std::size_t k = 0; k < n; ++k) {
      const __m512d r = _mm512_set1_pd(rel[k]);
      for (std::size_t v = 0; v < vectors; ++v)
        acc[v] = _mm512_add_pd(acc[v], _mm512_mul_pd(_mm512_loadu_pd(t + k * 24 + 8 * v), r));
    }
    for (std::size_t v = 0; v < vectors; ++v) _mm512_store_pd(sums + 8 * v, acc[v]);
    for (std::size_t c = 0; c < n; ++c) out[c * stride + static_cast<std::size_t>(index)] = sums[c];
  }
}
#endif

}  // namespace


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
  _columnsPossible = _codeOfIndex.size() <= static_cast<std::size_t>(pruningKernel::tipColumnCodes);
  _relationReady.assign(_codeOfIndex.size(), 0);
  _split.assign(_tipCodes.size(), 0);
  _unitCodes.assign(_tipCodes.size(), {});
  _otherCodes.assign(_tipCodes.size(), {});
  _columnStates.assign(_tipCodes.size(), {});
}

// A changed state count invalidates pointers to kept tables and leaf partials handed out earlier;
// an unchanged one returns early and keeps them all.
void tipTables::setStates(int n) {
  if (n == _states) return;
  _states = n;
  // One row of n relations per code index: with n = 4, index 2 occupies entries 8 to 11.
  _relations.assign(_codeOfIndex.size() * static_cast<std::size_t>(n), 0.0);
  std::fill(_relationReady.begin(), _relationReady.end(), 0);
  std::fill(_split.begin(), _split.end(), 0);
  _leafPartials.clear();
  _tables.clear();
}

void tipTables::useSequence(int seqId) {
  const std::size_t id = static_cast<std::size_t>(seqId);
  if (_split[id]) return;
  const alphabet* alph = _sc->getAlphabet();
  const std::size_t n = static_cast<std::size_t>(_states);
  for (const int index : _codesUsed[id]) {
    const std::size_t i = static_cast<std::size_t>(index);
    if (_relationReady[i]) continue;
    for (int c = 0; c < _states; ++c)
      _relations[i * n + static_cast<std::size_t>(c)] = static_cast<double>(alph->relations(_codeOfIndex[i], c));
    _relationReady[i] = 1;
  }
  // A code is of one state a when its relations are 1 at a and 0 elsewhere
  // (pruningKernel::tipSums's own test).
  _unitCodes[id].clear();
  _otherCodes[id].clear();
  for (const int index : _codesUsed[id]) {
    const double* rel = _relations.data() + static_cast<std::size_t>(index) * n;
    int ones = 0;
    int state = 0;
    bool unit = true;
    for (std::size_t k = 0; k < n; ++k) {
      if (rel[k] == 1.0) {
        ++ones;
        state = static_cast<int>(k);
      } else if (rel[k] != 0.0) {
        unit = false;
      }
    }
    if (unit && ones == 1) {
      _unitCodes[id].emplace_back(index, state);
    } else {
      _otherCodes[id].push_back(index);
    }
  }
  if (_columnsPossible) {
    std::vector<long long>& states = _columnStates[id];
    states.assign(pruningKernel::tipColumnStride(codeCount()), 0);
    for (const auto& [index, state] : _unitCodes[id]) states[static_cast<std::size_t>(index)] = state;
  }
  _split[id] = 1;
}

// The sum for state c of a code lies at out[index * n + c]. Rows are computed just for the codes
// this sequence uses, so the rest must not be read.
void tipTables::fill(int seqId, const double* matrix, double* out) {
  const std::size_t id = static_cast<std::size_t>(seqId);
  const std::size_t n = static_cast<std::size_t>(_states);
  // The sum 0 + matrix[c][0] * 0 + .. + matrix[c][a] * 1 + .. of a code of
  // one state a is exactly 0 + matrix[c][a].
  for (const auto& [index, state] : _unitCodes[id]) {
    double* sums = out + static_cast<std::size_t>(index) * n;
    // Column a of the row-major matrix, walked in steps of n: with n = 4 and a = 2, entries 2, 6,
    // 10 and 14.
    const double* column = matrix + static_cast<std::size_t>(state);
    for (std::size_t c = 0; c < n; ++c) sums[c] = 0.0 + column[c * n];
  }
  const std::vector<int>& others = _otherCodes[id];
  if (!others.empty())
    pruningKernel::tipSums(_states, matrix, _relations.data(), others.data(), static_cast<int>(others.size()), out);
  ++_made;
}

void tipTables::fillColumns(int seqId, const double* matrix, double* out) {
  const std::size_t id = static_cast<std::size_t>(seqId);
  const std::size_t n = static_cast<std::size_t>(_states);
  const std::vector<int>& others = _otherCodes[id];
  // Row by row of the matrix; 0 + matrix[c][a] for a code of one state a,
  // as in fill. The matrix may have been made long before (a kept one), and
  // the table is written where no recent one was: every line of both is
  // asked for at once, not one after another.
  const std::size_t stride = pruningKernel::tipColumnStride(codeCount());
  for (std::size_t i = 0; i < n * n; i += 8) __builtin_prefetch(matrix + i);
  for (std::size_t i = 0; i < n * stride; i += 8) __builtin_prefetch(out + i, 1);
#ifdef VANTREL_TIPS_PERMUTE
  // With AVX-512 and at most 24 states, each row's codes of one state by
  // permutes of the matrix row in registers (the same 0 + matrix[c][a]),
  // then the other codes' sums over them, all states side by side.
  if (n <= 24 && permutesAvailable()) {
    permuteColumns(n, matrix, _columnStates[id].data(), stride, out);
    if (!others.empty()) otherColumns(n, matrix, _relations.data(), others, stride, out);
    ++_made;
    return;
  }
#endif
  if (!others.empty()) {
    _otherSums.resize(_codeOfIndex.size() * n);
    pruningKernel::tipSums(_states, matrix, _relations.data(), others.data(), static_cast<int>(others.size()),
                           _otherSums.data());
  }
  for (std::size_t c = 0; c < n; ++c) {
    const double* row = matrix + c * n;
    double* column = out + c * stride;
    for (const auto& [index, state] : _unitCodes[id])
      column[static_cast<std::size_t>(index)] = 0.0 + row[static_cast<std::size_t>(state)];
    for (const int index : others)
      column[static_cast<std::size_t>(index)] = _otherSums[static_cast<std::size_t>(index) * n + c];
  }
  ++_made;
}

const double* tipTables::table(int nodeId, int k, int seqId, const matrixKey& key, const double* matrix) {
  return find(nodeId, k, seqId, key, matrix, false);
}

const double* tipTables::columnTable(int nodeId, int k, int seqId, const matrixKey& key, const double* matrix) {
  return find(nodeId, k, seqId, key, matrix, true);
}

const double* tipTables::kept(int nodeId, int k, int seqId, const matrixKey& key, bool columns) {
  if (key.provider == parameterHash::unknown) return nullptr;
  const std::size_t id = static_cast<std::size_t>(nodeId);
  const std::size_t first = 2 * static_cast<std::size_t>(k);
  if (_tables.size() <= id || _tables[id].size() < first + 2) return nullptr;
  for (std::size_t slot = first; slot < first + 2; ++slot) {
    keptTable& table = _tables[id][slot];
    if (table.seqId == seqId && table.columns == columns && table.key.provider == key.provider &&
        table.key.lengthBits == key.lengthBits) {
      table.lastUse = ++_uses;
      return table.values.data();
    }
  }
  // The table will be made in the slot used longer ago (as find chooses):
  // its lines are asked for now, for writing, so that they arrive while
  // the caller makes the matrix.
  const std::vector<keptTable>& ofNode = _tables[id];
  const std::vector<double>& next = ofNode[ofNode[first].lastUse <= ofNode[first + 1].lastUse ? first : first + 1].values;
  for (std::size_t i = 0; i < next.size(); i += 8) __builtin_prefetch(next.data() + i, 1);
  return nullptr;
}

// The matrix itself is never compared. For a known provider the key must therefore identify its
// contents, or a table made from another matrix is returned.
const double* tipTables::find(int nodeId, int k, int seqId, const matrixKey& key, const double* matrix, bool columns) {
  const std::size_t size = columns ? pruningKernel::tipColumnsSize(_states, codeCount())
                                   : _codeOfIndex.size() * static_cast<std::size_t>(_states);
  const auto make = [&](double* out) {
    if (columns) {
      fillColumns(seqId, matrix, out);
    } else {
      fill(seqId, matrix, out);
    }
  };
  const std::size_t id = static_cast<std::size_t>(nodeId);
  // Without a known provider nothing shows whether the matrix has changed, so the table is
  // refilled at every call and holds until the next such call for the same node, category and
  // layout.
  if (key.provider == parameterHash::unknown) {
    // The tables of an evaluation's categories are read together (after
    // all of them are made): a table per node and category.
    std::vector<std::vector<std::vector<double>>>& scratch = columns ? _columnScratch : _scratch;
    if (scratch.size() <= id) scratch.resize(id + 1);
    std::vector<std::vector<double>>& ofNode = scratch[id];
    const std::size_t kk = static_cast<std::size_t>(k);
    if (ofNode.size() <= kk) ofNode.resize(kk + 1);
    ofNode[kk].resize(size);
    make(ofNode[kk].data());
    return ofNode[kk].data();
  }
  // Two kept tables per node and category, [2k] and [2k + 1]: a candidate's
  // and, after a rejection, the kept state's are both at hand. A new one
  // takes the place of the one used longer ago.
  const std::size_t first = 2 * static_cast<std::size_t>(k);
  if (_tables.size() <= id) _tables.resize(id + 1);
  std::vector<keptTable>& ofNode = _tables[id];
  if (ofNode.size() < first + 2) ofNode.resize(first + 2);
  // Serves as a clock: a larger lastUse means a more recent use.
  ++_uses;
  for (std::size_t slot = first; slot < first + 2; ++slot) {
    keptTable& kept = ofNode[slot];
    // Both layouts share these slots, so the layout has to match as well as the sequence and key.
    if (kept.seqId == seqId && kept.columns == columns && kept.key.provider == key.provider &&
        kept.key.lengthBits == key.lengthBits) {
      kept.lastUse = _uses;
      return kept.values.data();
    }
  }
  // Stamps 5 and 8 give up the first slot, and so does a tie. The storage is reused, so a pointer
  // returned earlier for the replaced table must no longer be read.
  keptTable& kept = ofNode[ofNode[first].lastUse <= ofNode[first + 1].lastUse ? first : first + 1];
  kept.values.resize(size);
  make(kept.values.data());
  kept.key = key;
  kept.seqId = seqId;
  kept.columns = columns;
  kept.lastUse = _uses;
  return kept.values.data();
}

// Expands the relations to one entry set per pattern. No matrix is involved, so the result is made
// on first request and kept until setStates, with an empty buffer meaning not yet made. Without
// useSequence beforehand, relation rows could still be zero and that result would be kept.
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
