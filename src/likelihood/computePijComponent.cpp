#include "likelihood/computePijComponent.h"

#include "common/errorMsg.h"
#include "common/logFile.h"
#include "trees/treeIt.h"

using dendrix_v1_0_0::tree;

void computePijHomSpec::fillPij(double t, const stochasticProcess& sp, int alphabetSize, int derivationOrder) {
  const std::size_t n = static_cast<std::size_t>(alphabetSize);
  _V.resize(n);
  for (Vdouble& row : _V) row.resize(n, 0.0);
  for (int i = 0; i < alphabetSize; ++i) {
    for (int j = i; j < alphabetSize; ++j) {
      double& entry = _V[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
      switch (derivationOrder) {
        case 0: entry = sp.Pij_t(i, j, t); break;
        case 1: entry = sp.dPij_dt(i, j, t); break;
        case 2: entry = sp.d2Pij_dt2(i, j, t); break;
        default: break;
      }
      if (j > i) {
        if (sp.freq(j) == 0.0) errorMsg::reportError("error in function fillPij", 1);
        _V[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = sp.freq(i) * entry / sp.freq(j);
      }
    }
  }
}

namespace {

// m[j][i] = (freq[i] * m[i][j]) / freq[j] for every j > i, row j of the
// lower triangle at a time: each quotient is the scalar one, the lanes of a
// vector holding different i (the reads go down column j, the stores along
// row j, so that each line of the matrix is written in one go).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void lowerByBalance(std::size_t n, const double* __restrict freq, double* __restrict m) {
  for (std::size_t j = 1; j < n; ++j) {
    const double fj = freq[j];
    double* const row = m + j * n;
    for (std::size_t i = 0; i < j; ++i) row[i] = (freq[i] * m[i * n + j]) / fj;
  }
}

// The matrix from the upper triangle's columns (packed as
// pijAccelerator::fillUpperByColumns gives them), row by row: row j's
// entries below the diagonal, (freq[i] * m[i][j]) / freq[j] for i < j, side
// by side from the packed column j, then its entries from the diagonal on,
// each from its own packed column. Each line of the matrix (mostly one the
// memo has not touched for a while) is written in one go.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void fromColumns(std::size_t n, const double* __restrict freq, const double* __restrict packed, double* __restrict m) {
  for (std::size_t j = 0; j < n; ++j) {
    const double* const column = packed + j * (j + 1) / 2;
    const double fj = freq[j];
    double* const row = m + j * n;
    for (std::size_t i = 0; i < j; ++i) row[i] = (freq[i] * column[i]) / fj;
    const double* upper = packed + j * (j + 1) / 2 + j;
    for (std::size_t i = j; i < n; ++i) {
      row[i] = *upper;
      upper += i + 1;
    }
  }
}

}  // namespace

void fillReversiblePij(const stochasticProcess& sp, const double* freq, int n, double t, double* m) {
  // The matrix is mostly written where no recent one was (the memo's
  // entries): every line of it is asked for at once, for writing, so that
  // the misses overlap with the sums instead of following one another.
  const std::size_t entries = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  for (std::size_t i = 0; i < entries; i += 8) __builtin_prefetch(m + i, 1);
  thread_local Vdouble packed;
  packed.resize(entries);
  const bool byColumns = sp.getPijAccelerator()->fillUpperByColumns(t, packed.data());
  if (!byColumns) sp.fillUpperPij_t(t, m);
  for (int j = 1; j < n; ++j) {
    if (freq[j] == 0.0) errorMsg::reportError("error in function fillPij", 1);
  }
  if (byColumns)
    fromColumns(static_cast<std::size_t>(n), freq, packed.data(), m);
  else
    lowerByBalance(static_cast<std::size_t>(n), freq, m);
}

void computePijHomSpec::setZero(int alphabetSize) {
  _V.assign(static_cast<std::size_t>(alphabetSize), Vdouble(static_cast<std::size_t>(alphabetSize), 0.0));
}

void computePijHom::fillPij(const tree& et, const stochasticProcess& sp, int alphabetSize, int derivationOrder) {
  if (myLog::_loglvl >= 50) {
    et.output(myLog::stream(), tree::ANCESTOR_TREE, false);
    et.output(myLog::stream(), tree::PHYLIP_TREE, false);
  }
  _V.resize(static_cast<std::size_t>(et.getNodesNum()));
  dendrix_v1_0_0::treeIterTopDownConst it(et);
  for (const tree::TreeNode* node = it.first(); node != nullptr; node = it.next()) {
    computePijHomSpec& spec = _V[static_cast<std::size_t>(node->id())];
    if (node->isRoot()) {
      // The root has no branch above it: a zero matrix.
      spec.setZero(alphabetSize);
      continue;
    }
    spec.fillPij(node->dis2father() * sp.getGlobalRate(), sp, alphabetSize, derivationOrder);
  }
}

void computePijGam::fillPij(const tree& et, const stochasticProcess& sp, int alphabetSize, int derivationOrder) {
  _V.resize(static_cast<std::size_t>(sp.categories()));
  for (int k = 0; k < sp.categories(); ++k) {
    tree scaled(et);
    scaled.multipleAllBranchesByFactor(sp.rates(k) / sp.getGlobalRate());
    _V[static_cast<std::size_t>(k)].fillPij(scaled, sp, alphabetSize, derivationOrder);
  }
}
