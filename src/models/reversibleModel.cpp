/*
 * Turns exchangeabilities and frequencies into an eigendecomposition and answers transition
 * probabilities and their derivatives from it. The factories go through the private constructor,
 * which runs update(); the setters check their input, store it and run update() again when the
 * stored numbers change. update() is thus the one place where the rate matrix, the factors _u,
 * _lambda and _vRows and the hash are derived from _s, _pi and _kappa. The const methods only read
 * these results, so code that writes _s, _pi or _kappa must call update() before the next
 * evaluation.
 */
#include "models/reversibleModel.h"

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <string>

#include "common/errorMsg.h"
#include "models/readDatMatrix.h"

namespace {

constexpr int nucleotides = 4;
// Pairs of the upper triangle of A C G T, row by row: AC AG AT CG CT GT.
constexpr bool nucleotideTransition[6] = {false, true, false, false, true, false};
constexpr const char* nucleotidePairs[6] = {"A<->C", "A<->G", "A<->T", "C<->G", "C<->T", "G<->T"};
constexpr const char* nucleotideNames[4] = {"A", "C", "G", "T"};
constexpr const char* aminoNames[20] = {"A", "R", "N", "D", "C", "Q", "E", "G", "H", "I",
                                        "L", "K", "M", "F", "P", "S", "T", "W", "Y", "V"};

// Unordered pairs of n states, the length of _s: 6 for n = 4 and 190 for n = 20.
std::size_t pairs(int n) { return static_cast<std::size_t>(n) * static_cast<std::size_t>(n - 1) / 2; }

std::string stateName(int n, int i) {
  return n == nucleotides ? nucleotideNames[i] : (n == 20 ? aminoNames[i] : std::to_string(i));
}

// values normalised to sum one, each checked against the bounds.
std::vector<double> simplexOf(std::span<const double> values, std::size_t count, std::string_view what) {
  if (values.size() != count)
    errorMsg::reportError("error in reversibleModel: " + std::string(what) + " needs " + std::to_string(count) +
                              " values, not " + std::to_string(values.size()),
                          1);
  double sum = 0.0;
  for (const double v : values) {
    // The negated comparison also rejects NaN, which compares false with everything. A frequency
    // of zero must not pass either, because update() divides by its square root.
    if (!(v > 0.0) || !std::isfinite(v))
      errorMsg::reportError("error in reversibleModel: every value of " + std::string(what) +
                                " must be positive and finite, not " + std::to_string(v),
                            1);
    sum += v;
  }
  std::vector<double> out(values.begin(), values.end());
  // For example 1, 1, 2, 4 with sum 8 become 0.125, 0.125, 0.25, 0.5.
  for (double& v : out) v /= sum;
  return out;
}

}  // namespace

reversibleModel::reversibleModel(int n, exchangeabilities sKind, frequencies piKind, std::vector<double> s,
                                 std::vector<double> pi)
    : _n(n), _sKind(sKind), _piKind(piKind), _s(std::move(s)), _pi(std::move(pi)) {
  update();
}

reversibleModel reversibleModel::jc() {
  return {nucleotides, exchangeabilities::equal, frequencies::equal, std::vector<double>(6, 1.0),
          std::vector<double>(4, 0.25)};
}
// The six ones passed here do not last: update(), run by the constructor, rewrites them from
// _kappa, which starts at 2.
reversibleModel reversibleModel::k80() {
  return {nucleotides, exchangeabilities::kappa, frequencies::equal, std::vector<double>(6, 1.0),
          std::vector<double>(4, 0.25)};
}
reversibleModel reversibleModel::f81() {
  return {nucleotides, exchangeabilities::equal, frequencies::free, std::vector<double>(6, 1.0),
          std::vector<double>(4, 0.25)};
}
reversibleModel reversibleModel::hky() {
  return {nucleotides, exchangeabilities::kappa, frequencies::free, std::vector<double>(6, 1.0),
          std::vector<double>(4, 0.25)};
}
// The rates are a free simplex here, so they start at 1/6 to sum to one. The common factor cancels
// when update() scales Q, so the starting model is that of jc() up to rounding.
reversibleModel reversibleModel::gtr() {
  return {nucleotides, exchangeabilities::free, frequencies::free, std::vector<double>(6, 1.0 / 6.0),
          std::vector<double>(4, 0.25)};
}

reversibleModel reversibleModel::poisson() {
  return {20, exchangeabilities::equal, frequencies::equal, std::vector<double>(pairs(20), 1.0),
          std::vector<double>(20, 0.05)};
}

reversibleModel reversibleModel::fromMatrix(const datMatrixString& matrix) {
  VVdouble s;
  Vdouble pi;
  readDatMatrixFromString(std::string(matrix.text()), s, pi);
  const int n = static_cast<int>(pi.size());
  std::vector<double> upper;
  upper.reserve(pairs(n));
  // Row by row with j > i is the order in which update() walks _s. The exchangeabilities keep the
  // scale of the text, since dividing Q by its mean rate removes any common factor.
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) upper.push_back(s[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]);
  }
  // The matrices' frequencies are printed to a few decimals: normalised.
  return {n, exchangeabilities::fixed, frequencies::fixed, std::move(upper), simplexOf(pi, pi.size(), "freqs")};
}

// Changing the kind also closes the other route: setParameter and setSavedParameter stop the
// program for "freqs" from here on.
void reversibleModel::fixFrequencies(std::span<const double> freq) {
  _pi = simplexOf(freq, static_cast<std::size_t>(_n), "freqs");
  _piKind = frequencies::fixed;
  update();
}

// The list holds copies of the current values; editing them leaves the model as it is until they
// are handed to a setter.
std::vector<modelParameter> reversibleModel::parameters() const {
  std::vector<modelParameter> list;
  if (_sKind == exchangeabilities::free) {
    modelParameter p{"rates", modelParameter::kind::simplex, simplexLower, 1.0, {}, _s};
    for (int i = 0; i < _n; ++i) {
      // The number of labels already stored doubles as the pair index, so the loops must run in
      // the order of nucleotidePairs: at (0, 2) one label exists, which selects "A<->G".
      for (int j = i + 1; j < _n; ++j)
        p.labels.push_back(_n == nucleotides ? std::string("r(") + nucleotidePairs[p.labels.size()] + ")"
                                             : "r(" + stateName(_n, i) + "<->" + stateName(_n, j) + ")");
    }
    list.push_back(std::move(p));
  }
  if (_piKind == frequencies::free) {
    modelParameter p{"freqs", modelParameter::kind::simplex, simplexLower, 1.0, {}, _pi};
    for (int i = 0; i < _n; ++i) p.labels.push_back("pi(" + stateName(_n, i) + ")");
    list.push_back(std::move(p));
  }
  if (_sKind == exchangeabilities::kappa)
    list.push_back({"kappa", modelParameter::kind::positive, kappaLower, kappaUpper, {"kappa"}, {_kappa}});
  return list;
}

void reversibleModel::setParameter(std::string_view name, std::span<const double> values) {
  // A name counts only together with the matching structure, so "kappa" on a GTR model falls
  // through to the error at the end.
  if (name == "rates" && _sKind == exchangeabilities::free) return setExchangeabilities(values);
  if (name == "freqs" && _piKind == frequencies::free) return setFrequencies(values);
  if (name == "kappa" && _sKind == exchangeabilities::kappa) {
    if (values.size() != 1) errorMsg::reportError("error in reversibleModel: kappa is one value", 1);
    return setKappa(values[0]);
  }
  errorMsg::reportError("error in reversibleModel: the model has no parameter " + std::string(name), 1);
}

void reversibleModel::setSavedParameter(std::string_view name, std::span<const double> values) {
  std::vector<double>* target = name == "rates" && _sKind == exchangeabilities::free ? &_s
                                : name == "freqs" && _piKind == frequencies::free ? &_pi
                                                                                    : nullptr;
  // kappa takes the ordinary path because setKappa stores it as given, with no normalisation that
  // could alter its bits. Names the structure lacks end in setParameter's error.
  if (target == nullptr) return setParameter(name, values);
  double sum = 0.0;
  for (const double v : values) {
    if (!(v >= simplexLower && v <= 1.0))
      errorMsg::reportError("error in reversibleModel: a saved value of " + std::string(name) + " is out of bounds", 1);
    sum += v;
  }
  // The count must be checked before std::equal below, which reads as many elements of target as
  // values holds.
  if (values.size() != target->size() || !(std::fabs(sum - 1.0) <= 1e-12))
    errorMsg::reportError("error in reversibleModel: the saved values of " + std::string(name) + " are not a simplex", 1);
  if (std::equal(values.begin(), values.end(), target->begin())) return;
  target->assign(values.begin(), values.end());
  update();
}

void reversibleModel::setKappa(double kappa) {
  if (!(kappa >= kappaLower && kappa <= kappaUpper))
    errorMsg::reportError("error in reversibleModel: kappa must be within [0.001, 1000], not " + std::to_string(kappa),
                          1);
  if (kappa == _kappa) return;
  _kappa = kappa;
  update();
}

void reversibleModel::setFrequencies(std::span<const double> freq) {
  std::vector<double> pi = simplexOf(freq, static_cast<std::size_t>(_n), "freqs");
  // Compared after normalising, so 2, 2, 2, 2 on a model with equal frequencies is recognised as
  // 0.25 each and costs no new decomposition.
  if (pi == _pi) return;
  _pi = std::move(pi);
  update();
}

void reversibleModel::setExchangeabilities(std::span<const double> rates) {
  std::vector<double> s = simplexOf(rates, pairs(_n), "rates");
  if (s == _s) return;
  _s = std::move(s);
  update();
}

// The steps depend on each other: kappa must reach _s before Q is built, Q must be scaled before
// it is made symmetric, and the hash comes last, over the final _s and _pi. The cost grows with
// the cube of n.
void reversibleModel::update() {
  if (_sKind == exchangeabilities::kappa) {
    // With kappa 2 this gives 1, 2, 1, 1, 2, 1: the transitions AG and CT get kappa.
    for (std::size_t p = 0; p < 6; ++p) _s[p] = nucleotideTransition[p] ? _kappa : 1.0;
  }
  const Eigen::Index n = _n;
  // Q before scaling, and its mean rate.
  Eigen::MatrixXd q = Eigen::MatrixXd::Zero(n, n);
  std::size_t p = 0;
  for (Eigen::Index i = 0; i < n; ++i) {
    for (Eigen::Index j = i + 1; j < n; ++j, ++p) {
      // One exchangeability serves both directions, each weighted by the frequency of its target
      // state; p advances with j and so follows the layout of _s.
      q(i, j) = _s[p] * _pi[static_cast<std::size_t>(j)];
      q(j, i) = _s[p] * _pi[static_cast<std::size_t>(i)];
    }
  }
  double mean = 0.0;
  for (Eigen::Index i = 0; i < n; ++i) {
    double row = 0.0;
    for (Eigen::Index j = 0; j < n; ++j) row += j == i ? 0.0 : q(i, j);
    q(i, i) = -row;
    mean += _pi[static_cast<std::size_t>(i)] * row;
  }
  if (!(mean > 0.0)) errorMsg::reportError("error in reversibleModel: a rate matrix without replacements", 1);
  // For four equal frequencies and exchangeabilities of 1, each row sums to 0.75 and so does the
  // mean; after the division the off-diagonal entries are 1/3 and the diagonal is -1.
  q /= mean;
  Eigen::VectorXd root(n);
  for (Eigen::Index i = 0; i < n; ++i) root(i) = std::sqrt(_pi[static_cast<std::size_t>(i)]);
  Eigen::MatrixXd a(n, n);
  for (Eigen::Index i = 0; i < n; ++i) {
    // Equals s_ij sqrt(pi_i pi_j) divided by the mean rate, which is the same for (i, j) and (j,
    // i) except for rounding.
    for (Eigen::Index j = 0; j < n; ++j) a(i, j) = i == j ? q(i, i) : root(i) * q(i, j) / root(j);
  }
  // The lower triangle is what the solver reads: make it exactly symmetric.
  for (Eigen::Index i = 0; i < n; ++i) {
    for (Eigen::Index j = i + 1; j < n; ++j) a(j, i) = a(i, j);
  }
  const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(a);
  if (solver.info() != Eigen::Success)
    errorMsg::reportError("error in reversibleModel: the rate matrix could not be diagonalised", 1);
  _lambda = solver.eigenvalues();
  const Eigen::MatrixXd& w = solver.eigenvectors();
  // The two scalings are inverse to each other and W is orthogonal, so the product of _u and _v is
  // the identity up to rounding.
  _u = root.cwiseInverse().asDiagonal() * w;
  _v = w.transpose() * root.asDiagonal();
  _vRows.resize(static_cast<std::size_t>(n * n));
  for (Eigen::Index k = 0; k < n; ++k) {
    // Eigen stores _v by columns; this copy makes row k contiguous for the inner loop of fillRows.
    for (Eigen::Index j = 0; j < n; ++j) _vRows[static_cast<std::size_t>(k * n + j)] = _v(k, j);
  }

  // _kappa and the structure kinds are left out, since _s already carries their effect: K80 with
  // kappa 1 and JC hash alike.
  std::uint64_t hash = parameterHash::combine(parameterHash::start("reversibleModel"), static_cast<std::uint64_t>(_n));
  for (const double s : _s) hash = parameterHash::combine(hash, s);
  for (const double f : _pi) hash = parameterHash::combine(hash, f);
  _identity = parameterHash::finish(hash);
}

// Q is not kept after update(), so it is rebuilt from the factors and its entries carry rounding
// error.
std::vector<double> reversibleModel::rateMatrix() const {
  // U diag(lambda) V.
  const Eigen::MatrixXd q = _u * _lambda.asDiagonal() * _v;
  std::vector<double> out(static_cast<std::size_t>(_n) * static_cast<std::size_t>(_n));
  for (int i = 0; i < _n; ++i) {
    for (int j = 0; j < _n; ++j) out[static_cast<std::size_t>(i * _n + j)] = q(i, j);
  }
  return out;
}

double reversibleModel::eigenSum(int i, int j, double t, int order) const {
  double sum = 0.0;
  for (int k = 0; k < _n; ++k) {
    // The product with the exponential is formed before the one with V, as in fillRows; regrouping
    // it in one place would break the bitwise agreement of Pij_t and the fills.
    double w = _u(i, k) * std::exp(t * _lambda(k));
    // Each derivative in t brings down one factor lambda_k; order 0 skips the loop.
    for (int o = 0; o < order; ++o) w *= _lambda(k);
    sum += w * _vRows[static_cast<std::size_t>(k * _n + j)];
  }
  return sum;
}

double reversibleModel::Pij_t(int i, int j, double t) const {
  // The sum would give 0 and 1 only up to rounding. fillRows has the same special case, and the
  // two must stay alike.
  if (t == 0.0) return i == j ? 1.0 : 0.0;
  return std::max(0.0, eigenSum(i, j, t, 0));
}

void reversibleModel::fillPij_t(double t, double* out) const { fillRows(t, out, false); }

void reversibleModel::fillUpperPij_t(double t, double* out) const { fillRows(t, out, true); }

void reversibleModel::fillRows(double t, double* out, bool upper) const {
  const int n = _n;
  if (t == 0.0) {
    for (int i = 0; i < n * n; ++i) out[i] = 0.0;
    for (int i = 0; i < n; ++i) out[i * n + i] = 1.0;
    return;
  }
  // Each exponential once; row i's entries summed side by side over k, each
  // entry's sum that of Pij_t in the same order.
  double e[64];
  std::vector<double> heap;
  double* ex = e;
  // Up to 64 states the stack array is enough and the empty vector allocates nothing.
  if (n > 64) {
    heap.resize(static_cast<std::size_t>(n));
    ex = heap.data();
  }
  for (int k = 0; k < n; ++k) ex[k] = std::exp(t * _lambda(k));
  for (int i = 0; i < n; ++i) {
    // For the upper form, entries below the diagonal are not written, so they keep whatever the
    // caller's buffer held; at t = 0 the whole matrix is written.
    const int first = upper ? i : 0;
    double* row = out + i * n;
    for (int j = first; j < n; ++j) row[j] = 0.0;
    for (int k = 0; k < n; ++k) {
      const double w = _u(i, k) * ex[k];
      const double* v = _vRows.data() + static_cast<std::size_t>(k * n);
      for (int j = first; j < n; ++j) row[j] += w * v[j];
    }
    // Clamped only once the sum is complete, because partial sums can be negative on the way to a
    // positive entry.
    for (int j = first; j < n; ++j) row[j] = std::max(0.0, row[j]);
  }
}

// Derivatives are not clamped: a negative value is normal, as for the diagonal, which falls from 1
// as t grows from 0.
double reversibleModel::dPij_dt(int i, int j, double t) const { return eigenSum(i, j, t, 1); }

double reversibleModel::d2Pij_dt2(int i, int j, double t) const { return eigenSum(i, j, t, 2); }
