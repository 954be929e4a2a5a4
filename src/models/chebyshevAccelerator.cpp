/*
 * Replaces repeated evaluations of a replacement model's P(t) by short truncated Chebyshev sums.
 * The constructor samples the model at the nodes, derives the two derivative tables from the
 * result, and then rearranges the leading coefficients of P into tables that clenshawKernel can
 * sum for many cells at once. Single-entry queries run the recurrence on the per-pair tables,
 * while the fill functions and the cell lists go through the kernel. Both routes turn to the owned
 * clone of the model for t outside the interval and for approximate probabilities outside (0, 1].
 * The tables are not refreshed when that clone is changed in place.
 */
#include "models/chebyshevAccelerator.h"

#include <algorithm>
#include <cmath>

#include "common/errorMsg.h"
#include "models/clenshawKernel.h"

namespace {

constexpr double chebyshevPi = 3.141592653589793;

// A null model stays null here, so that the constructor's own check can report it instead of a
// dereference in the initializer list.
std::unique_ptr<replacementModel> cloneOf(const replacementModel* model) {
  return model != nullptr ? std::unique_ptr<replacementModel>(model->clone()) : nullptr;
}

}  // namespace

chebyshevAccelerator::chebyshevAccelerator(const replacementModel* model, int alphabetSize, int totalNumOfCoef,
                                           int usingNumberOfCoef, double from, double to)
    : _alphabetSize(alphabetSize),
      _totalNumOfCoef(totalNumOfCoef),
      _usingNumberOfCoef(usingNumberOfCoef),
      _pb(cloneOf(model)),
      _from(from),
      _to(to) {
  // This must precede the first use of _pb. N >= 2 is needed because chder writes entry N - 2, and
  // m < N because the sums read coefficients 0 .. m.
  if (_pb == nullptr || _alphabetSize < 1 || _totalNumOfCoef < 2 || _usingNumberOfCoef < 0 ||
      _usingNumberOfCoef >= _totalNumOfCoef) {
    errorMsg::reportError(
        "error in chebyshevAccelerator: a model is needed, and 0 <= coefficients used < coefficients computed");
  }
  // A model of unknown identity leaves _tableIdentity unknown as well, since the origin of the
  // coefficients could not be told apart from another.
  const std::uint64_t origin = _pb->identity();
  if (origin != parameterHash::unknown) {
    std::uint64_t hash = parameterHash::start("chebyshevAccelerator");
    for (const int count : {_alphabetSize, _totalNumOfCoef, _usingNumberOfCoef})
      hash = parameterHash::combine(hash, static_cast<std::uint64_t>(count));
    hash = parameterHash::combine(parameterHash::combine(hash, _from), _to);
    _tableIdentity = parameterHash::finish(parameterHash::combine(hash, origin));
  }
  // With the default sizes each table holds 20 * 20 * 60 = 24000 values.
  const std::size_t n = static_cast<std::size_t>(_alphabetSize);
  const std::size_t coefficients = static_cast<std::size_t>(_totalNumOfCoef);
  const std::size_t tableSize = n * n * coefficients;
  _coefficients.assign(tableSize, 0.0);
  _derivativeCoefficients.assign(tableSize, 0.0);
  _secondDerivativeCoefficients.assign(tableSize, 0.0);

  // Pairs beyond the model's own alphabet keep zero coefficients: the model
  // is never asked about characters it does not have.
  const int filled = std::min(_alphabetSize, _pb->alphabetSize());
  Vdouble c(coefficients, 0.0);
  Vdouble c1(coefficients, 0.0);
  Vdouble c2(coefficients, 0.0);
  // The cosines depend on N alone and the nodes on N and the interval, so one set serves all pairs
  // and the double loop adds only model calls and sums.
  const chebyshevNodes at(_totalNumOfCoef, _from, _to);
  for (int i = 0; i < filled; ++i) {
    for (int j = 0; j < filled; ++j) {
      // The second derivative comes from differentiating the expansion c1 again, so the order of
      // these three calls matters. All N coefficients take part, although evaluation later stops
      // at m.
      chebft(c, at, i, j);
      chder(c, c1, _totalNumOfCoef);
      chder(c1, c2, _totalNumOfCoef);
      // For i = 1, j = 2 and the default sizes the block starts at (1 * 20 + 2) * 60 = 1320.
      const std::size_t base = (static_cast<std::size_t>(i) * n + static_cast<std::size_t>(j)) * coefficients;
      std::copy(c.begin(), c.end(), _coefficients.begin() + static_cast<std::ptrdiff_t>(base));
      std::copy(c1.begin(), c1.end(), _derivativeCoefficients.begin() + static_cast<std::ptrdiff_t>(base));
      std::copy(c2.begin(), c2.end(), _secondDerivativeCoefficients.begin() + static_cast<std::ptrdiff_t>(base));
    }
  }
  // The side-by-side tables: coefficients 0 .. m order by order, with the
  // cells padded to the kernel's blocks. A padding cell's only coefficient
  // is c_0 = 1, whose value 0.5 is a probability: the kernel's report of
  // values outside (0, 1] concerns real entries alone.
  const std::size_t used = static_cast<std::size_t>(_usingNumberOfCoef) + 1;
  const std::size_t cells = clenshawKernel::paddedCells(n * n);
  _coefficientsByOrder.assign(used * cells, 0.0);
  std::fill(_coefficientsByOrder.begin() + static_cast<std::ptrdiff_t>(n * n),
            _coefficientsByOrder.begin() + static_cast<std::ptrdiff_t>(cells), 1.0);
  // This turns the layout around: coefficient l of all cells becomes contiguous, so one step of
  // the recurrence reads neighbouring values for neighbouring cells.
  for (std::size_t ij = 0; ij < n * n; ++ij) {
    for (std::size_t l = 0; l < used; ++l) _coefficientsByOrder[l * cells + ij] = _coefficients[ij * coefficients + l];
  }
  const std::size_t upperCells = clenshawKernel::paddedCells(n * (n + 1) / 2);
  _upperCoefficientsByOrder.assign(used * upperCells, 0.0);
  std::fill(_upperCoefficientsByOrder.begin() + static_cast<std::ptrdiff_t>(n * (n + 1) / 2),
            _upperCoefficientsByOrder.begin() + static_cast<std::ptrdiff_t>(upperCells), 1.0);
  // The running index must advance exactly as fillUpperPij_t unpacks it. With n = 20, row 0 takes
  // cells 0 .. 19 and (1,1) is cell 20.
  std::size_t cell = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i; j < n; ++j, ++cell) {
      for (std::size_t l = 0; l < used; ++l)
        _upperCoefficientsByOrder[l * upperCells + cell] = _coefficients[(i * n + j) * coefficients + l];
    }
  }
  _columnCoefficientsByOrder.assign(used * upperCells, 0.0);
  std::fill(_columnCoefficientsByOrder.begin() + static_cast<std::ptrdiff_t>(n * (n + 1) / 2),
            _columnCoefficientsByOrder.begin() + static_cast<std::ptrdiff_t>(upperCells), 1.0);
  // Here (i, j) lands in cell j (j + 1) / 2 + i, for example (1, 2) in cell 4. The correction loop
  // of fillUpperByColumns counts in the same order.
  cell = 0;
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t i = 0; i <= j; ++i, ++cell) {
      for (std::size_t l = 0; l < used; ++l)
        _columnCoefficientsByOrder[l * upperCells + cell] = _coefficients[(i * n + j) * coefficients + l];
    }
  }
}

// The model is cloned rather than shared, so changing one object's model in place leaves the
// other's exact values alone.
chebyshevAccelerator::chebyshevAccelerator(const chebyshevAccelerator& other)
    : pijAccelerator(other),
      _coefficients(other._coefficients),
      _derivativeCoefficients(other._derivativeCoefficients),
      _secondDerivativeCoefficients(other._secondDerivativeCoefficients),
      _coefficientsByOrder(other._coefficientsByOrder),
      _upperCoefficientsByOrder(other._upperCoefficientsByOrder),
      _columnCoefficientsByOrder(other._columnCoefficientsByOrder),
      _alphabetSize(other._alphabetSize),
      _totalNumOfCoef(other._totalNumOfCoef),
      _usingNumberOfCoef(other._usingNumberOfCoef),
      _pb(cloneOf(other._pb.get())),
      _from(other._from),
      _to(other._to),
      _tableIdentity(other._tableIdentity) {}

// All copying happens in a temporary first. If an allocation or the clone throws, the target still
// holds its old tables and model together.
chebyshevAccelerator& chebyshevAccelerator::operator=(const chebyshevAccelerator& other) {
  if (this != &other) {
    chebyshevAccelerator copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// The initializers of nodes and cosines read count, so count has to stay declared before them in
// the struct.
chebyshevAccelerator::chebyshevNodes::chebyshevNodes(int N, double from, double to)
    : count(static_cast<std::size_t>(N)), nodes(count), cosines(count * count) {
  // With from < to, h is negative and the nodes rise with k. For [0, 2] and N = 60, h = -1 and s =
  // 1, so node 0 is 1 - cos(pi / 120), about 0.00034; the end points themselves are not sampled.
  const double h = (from - to) / 2;
  const double s = (from + to) / 2;
  for (std::size_t k = 0; k < count; ++k) nodes[k] = std::cos(chebyshevPi * (static_cast<double>(k) + 0.5) / N) * h + s;
  for (std::size_t l = 0; l < count; ++l) {
    for (std::size_t k = 0; k < count; ++k)
      cosines[l * count + k] = std::cos(chebyshevPi * static_cast<double>(l) * (static_cast<double>(k) + 0.5) / N);
  }
}

// Builds a node set for this one call, at a cost of N * N cosines; the constructor uses the other
// overload to avoid that per pair.
void chebyshevAccelerator::chebft(Vdouble& c, int N, int i, int j) const {
  chebft(c, chebyshevNodes(N, _from, _to), i, j);
}

// Samples the exact model N times, then forms each coefficient as a cosine-weighted sum over the
// samples. c_0 is stored unhalved, which is why the evaluation halves it.
void chebyshevAccelerator::chebft(Vdouble& c, const chebyshevNodes& at, int i, int j) const {
  const std::size_t count = at.count;
  Vdouble f(count, 0.0);
  for (std::size_t k = 0; k < count; ++k) f[k] = _pb->Pij_t(i, j, at.nodes[k]);
  const double fac = 2.0 / static_cast<int>(count);
  c.resize(count);
  for (std::size_t l = 0; l < count; ++l) {
    double sum = 0.0;
    for (std::size_t k = 0; k < count; ++k) sum += at.cosines[l * count + k] * f[k];
    c[l] = fac * sum;
  }
}

// Works from the highest order down, since entry l needs entry l + 2. c and cder must be different
// vectors: the first write would otherwise wipe c[N - 1] before it is read. For N = 3 the unscaled
// result is 2 c_1, 4 c_2, 0.
void chebyshevAccelerator::chder(const Vdouble& c, Vdouble& cder, int N) const {
  cder.resize(static_cast<std::size_t>(N));
  cder[N - 1] = 0.0;
  cder[N - 2] = 2 * (N - 1) * c[N - 1];
  for (int l = N - 3; l >= 0; --l) cder[l] = cder[l + 2] + 2 * (l + 1) * c[l + 1];
  // The chain rule's dy/dt, which is -1 on [0, 2]. It is applied after the recurrence, because the
  // recurrence links unscaled entries.
  const double con = 2.0 / (_from - _to);
  for (int l = 0; l < N; ++l) cder[l] *= con;
}

// Clenshaw's recurrence for one pair, shared by P and both derivatives through the table argument.
// With m = 1 the loop leaves d = c_1 and dd = 0, giving y c_1 + c_0 / 2; with m = 0 it does not
// run and c_0 / 2 remains.
double chebyshevAccelerator::evaluate(const Vdouble& table, int i, int j, double t) const {
  const std::size_t base =
      (static_cast<std::size_t>(i) * static_cast<std::size_t>(_alphabetSize) + static_cast<std::size_t>(j)) *
      static_cast<std::size_t>(_totalNumOfCoef);
  const double* c = table.data() + base;
  // The orientation matches the nodes: from maps to 1 and to maps to -1, so on [0, 2] y is 1 - t.
  const double y = (2.0 * t - _to - _from) / (_from - _to);
  const double y2 = 2.0 * y;
  double d = 0.0;
  double dd = 0.0;
  for (int k = _usingNumberOfCoef; k >= 1; --k) {
    const double sv = d;
    d = y2 * d - dd + c[k];
    dd = sv;
  }
  return y * d - dd + 0.5 * c[0];
}

double chebyshevAccelerator::Pij_t(int i, int j, double t) const {
  if (outsideRange(t)) return _pb->Pij_t(i, j, t);
  const double p = evaluate(_coefficients, i, j, t);
  // A truncated sum can overshoot slightly where the true probability is close to 0 or 1. The
  // model's answer is passed on without a further test.
  if (p > 1.0 || p <= 0.0) return _pb->Pij_t(i, j, t);
  return p;
}

void chebyshevAccelerator::fillPij_t(double t, double* out) const {
  const int n = alphabetSize();
  if (outsideRange(t)) {
    _pb->fillPij_t(t, out);
    return;
  }
  // The table has no cells for characters beyond its own width, so the base class takes over.
  if (n > _alphabetSize) {
    pijAccelerator::fillPij_t(t, out);
    return;
  }
  const std::size_t width = static_cast<std::size_t>(_alphabetSize);
  const std::size_t cells = clenshawKernel::paddedCells(width * width);
  const double y = (2.0 * t - _to - _from) / (_from - _to);
  bool outside = false;
  // The kernel writes every padded cell, so it may write straight into out only when there is no
  // padding and the row widths agree.
  if (n == _alphabetSize && cells == width * width) {
    // The table's cells are the matrix's entries, in its order.
    outside = clenshawKernel::evaluate(_coefficientsByOrder.data(), cells, _usingNumberOfCoef, y, out);
  } else {
    // One buffer per thread lets concurrent calls on the same object work without sharing scratch
    // space, and it keeps its capacity between calls.
    thread_local Vdouble values;
    values.resize(cells);
    outside = clenshawKernel::evaluate(_coefficientsByOrder.data(), cells, _usingNumberOfCoef, y, values.data());
    // Rows are width apart in the table but n apart in out, so a smaller model takes the leading n
    // entries of each row.
    for (int i = 0; i < n; ++i) {
      const double* const row = values.data() + static_cast<std::size_t>(i) * width;
      for (int j = 0; j < n; ++j) out[i * n + j] = row[j];
    }
  }
  // The flag tells only that some cell left (0, 1], not which one. Cells the model lacks evaluate
  // to 0 and raise it too, so the scan below may find nothing to replace.
  if (!outside) return;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const double value = out[i * n + j];
      if (value > 1.0 || value <= 0.0) out[i * n + j] = _pb->Pij_t(i, j, t);
    }
  }
}

// Inside the interval, with matching sizes, entries below the diagonal are left as they were;
// outside it the whole matrix is written. Callers can rely on j >= i alone.
void chebyshevAccelerator::fillUpperPij_t(double t, double* out) const {
  const int n = alphabetSize();
  if (outsideRange(t)) {
    _pb->fillPij_t(t, out);
    return;
  }
  // The packed rows have lengths fixed by the table's width, so a smaller model cannot use them
  // either, unlike in fillPij_t.
  if (n != _alphabetSize) {
    pijAccelerator::fillUpperPij_t(t, out);
    return;
  }
  const std::size_t width = static_cast<std::size_t>(_alphabetSize);
  const std::size_t cells = clenshawKernel::paddedCells(width * (width + 1) / 2);
  thread_local Vdouble values;
  values.resize(cells);
  const double y = (2.0 * t - _to - _from) / (_from - _to);
  const bool outside =
      clenshawKernel::evaluate(_upperCoefficientsByOrder.data(), cells, _usingNumberOfCoef, y, values.data());
  // row points at the packed cell (i, i), hence the offset j - i. For n = 20 the rows start at
  // cells 0, 20, 39 and so on.
  const double* row = values.data();
  for (int i = 0; i < n; ++i) {
    double* const target = out + i * n;
    for (int j = i; j < n; ++j) target[j] = row[j - i];
    row += n - i;
  }
  if (!outside) return;
  for (int i = 0; i < n; ++i) {
    for (int j = i; j < n; ++j) {
      const double value = out[i * n + j];
      if (value > 1.0 || value <= 0.0) out[i * n + j] = _pb->Pij_t(i, j, t);
    }
  }
}

// False means that packed was not touched and the caller has to obtain the values another way;
// true means all n (n + 1) / 2 entries are filled.
bool chebyshevAccelerator::fillUpperByColumns(double t, double* packed) const {
  const int n = alphabetSize();
  if (n != _alphabetSize || outsideRange(t)) return false;
  const std::size_t width = static_cast<std::size_t>(_alphabetSize);
  const std::size_t entries = width * (width + 1) / 2;
  const std::size_t cells = clenshawKernel::paddedCells(entries);
  const double y = (2.0 * t - _to - _from) / (_from - _to);
  bool outside = false;
  // The direct call writes the padding as well, so packed needs room for the padded count, which
  // this test limits to n * n. Otherwise only the real entries are copied.
  if (cells <= width * width) {
    outside = clenshawKernel::evaluate(_columnCoefficientsByOrder.data(), cells, _usingNumberOfCoef, y, packed);
  } else {
    thread_local Vdouble values;
    values.resize(cells);
    outside =
        clenshawKernel::evaluate(_columnCoefficientsByOrder.data(), cells, _usingNumberOfCoef, y, values.data());
    std::copy(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(entries), packed);
  }
  if (!outside) return true;
  std::size_t cell = 0;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i <= j; ++i, ++cell) {
      if (packed[cell] > 1.0 || packed[cell] <= 0.0) packed[cell] = _pb->Pij_t(i, j, t);
    }
  }
  return true;
}

// Derivatives have no range to test against, so inside the interval the sum is returned as it is.
double chebyshevAccelerator::dPij_dt(int i, int j, double t) const {
  if (outsideRange(t)) return _pb->dPij_dt(i, j, t);
  return evaluate(_derivativeCoefficients, i, j, t);
}

double chebyshevAccelerator::d2Pij_dt2(int i, int j, double t) const {
  if (outsideRange(t)) return _pb->d2Pij_dt2(i, j, t);
  return evaluate(_secondDerivativeCoefficients, i, j, t);
}

// The model's present identity is read on each call because the model can be changed in place.
// After such a change the table part stays the same and the combined hash follows the model.
std::uint64_t chebyshevAccelerator::identity() const {
  const std::uint64_t model = _pb->identity();
  if (_tableIdentity == parameterHash::unknown || model == parameterHash::unknown) return parameterHash::unknown;
  return parameterHash::finish(parameterHash::combine(_tableIdentity, model));
}

// The coefficients of the listed cells order by order, as
// _coefficientsByOrder holds them for the whole matrix, for P_ij and for its
// derivative; padding cells of P hold c_0 = 1 (the value 0.5), as there.
class chebyshevAccelerator::cellsOfTable : public pijCells {
public:
  // The base class is initialized first, so _cells is already filled when _padded takes its size.
  cellsOfTable(const chebyshevAccelerator& owner, std::vector<int> cells)
      : pijCells(owner, std::move(cells)), _owner(owner), _padded(clenshawKernel::paddedCells(_cells.size())) {
    const std::size_t used = static_cast<std::size_t>(owner._usingNumberOfCoef) + 1;
    const std::size_t n = static_cast<std::size_t>(owner.alphabetSize());
    const std::size_t width = static_cast<std::size_t>(owner._alphabetSize);
    const std::size_t coefficients = static_cast<std::size_t>(owner._totalNumOfCoef);
    _p.assign(used * _padded, 0.0);
    _dp.assign(used * _padded, 0.0);
    for (std::size_t c = _cells.size(); c < _padded; ++c) _p[c] = 1.0;
    for (std::size_t c = 0; c < _cells.size(); ++c) {
      const std::size_t cell = static_cast<std::size_t>(_cells[c]);
      // Cell numbers count in the model's alphabet, the table in its own width. With n = 4 and
      // width 20, cell 6 is (1, 2) and reads pair 22 of the table.
      const std::size_t base = ((cell / n) * width + cell % n) * coefficients;
      for (std::size_t l = 0; l < used; ++l) {
        _p[l * _padded + c] = owner._coefficients[base + l];
        _dp[l * _padded + c] = owner._derivativeCoefficients[base + l];
      }
    }
    // Sized for the padding the kernel also writes. It is reused by values and derivatives, so one
    // object must not serve two threads at once.
    _out.resize(_padded);
  }

  void values(double t, double* p) override {
    if (_owner.outsideRange(t)) {
      pijCells::values(t, p);
      return;
    }
    const double y = (2.0 * t - _owner._to - _owner._from) / (_owner._from - _owner._to);
    const bool outside = clenshawKernel::evaluate(_p.data(), _padded, _owner._usingNumberOfCoef, y, _out.data());
    const int n = _owner.alphabetSize();
    for (std::size_t c = 0; c < _cells.size(); ++c) {
      const double value = _out[c];
      // The kernel's flag comes first, so the range of single values is tested only when some cell
      // needs the exact model.
      p[c] = outside && (value > 1.0 || value <= 0.0) ? _owner._pb->Pij_t(_cells[c] / n, _cells[c] % n, t) : value;
    }
  }

  void derivatives(double t, double* dp) override {
    if (_owner.outsideRange(t)) {
      pijCells::derivatives(t, dp);
      return;
    }
    const double y = (2.0 * t - _owner._to - _owner._from) / (_owner._from - _owner._to);
    // The returned flag is ignored: it tests for probabilities, and a derivative may be negative
    // or above 1.
    clenshawKernel::evaluate(_dp.data(), _padded, _owner._usingNumberOfCoef, y, _out.data());
    for (std::size_t c = 0; c < _cells.size(); ++c) dp[c] = _out[c];
  }

private:
  // The coefficients are copies, but the interval and the model are read through this reference on
  // each call, so the accelerator must outlive the object.
  const chebyshevAccelerator& _owner;
  std::size_t _padded;
  Vdouble _p;
  Vdouble _dp;
  Vdouble _out;
};

// A model smaller than the table is handled by the index conversion in cellsOfTable; only a larger
// one needs the base class.
std::unique_ptr<pijCells> chebyshevAccelerator::cellsOf(std::vector<int> cells) const {
  if (alphabetSize() > _alphabetSize) return pijAccelerator::cellsOf(std::move(cells));
  return std::make_unique<cellsOfTable>(*this, std::move(cells));
}
