/*
 * Diagonalises symmetric matrices by repeated plane rotations and evaluates the incomplete gamma
 * function. MyJacobi first passes its matrix through validateSym, then uses rotate on both the
 * matrix and the eigenvectors. gammp picks gser or gcf by the size of x, and both scale their
 * result with gammln. Exhausted iterations stop the program in MyJacobi, but are only logged in
 * the gamma functions.
 */
#include "common/numRec.h"

#include <sstream>
#include <string>
#include <vector>

#include "common/logFile.h"

void validateSym(VVdouble& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (a[i][j] - a[j][i] > 1e-8) {
        std::ostringstream details;
        details << "v[" << i << "][" << j << "]=" << a[i][j] << '\n';
        details << "v[" << j << "][" << i << "]=" << a[j][i] << '\n';
        errorMsg::reportErrorAfter(details.str(), "trying to find eigen values to non-sym matrix", 1);
      }
      a[i][j] = a[j][i];
    }
  }
}

namespace {

// Rotates one pair of entries. As s * tau = 1 - c, the results equal c*g - s*h and s*g + c*h; both
// old values must be read before either is written.
inline void rotate(VVdouble& m, std::size_t i, std::size_t j, std::size_t k, std::size_t l, double s,
                   double tau) {
  const double g = m[i][j];
  const double h = m[k][l];
  m[i][j] = g - s * (h + g * tau);
  m[k][l] = h + s * (g - h * tau);
}

}  // namespace

int MyJacobi(VVdouble& a, VVdouble& v, Vdouble& d) {
  constexpr int MaxNumberOfSweeps = 10000;
  validateSym(a);
  const std::size_t n = v.size();
  for (std::size_t i = 0; i < n; ++i) {
    // v starts as the identity and collects every rotation, which makes its columns the
    // eigenvectors.
    for (std::size_t j = 0; j < n; ++j) v[i][j] = (i == j) ? 1.0 : 0.0;
    d[i] = a[i][i];
  }

  for (int sweep = 0; sweep < MaxNumberOfSweeps; ++sweep) {
    double sm = 0.0;
    for (std::size_t p = 0; p + 1 < n; ++p) {
      for (std::size_t q = p + 1; q < n; ++q) sm += std::fabs(a[p][q]);
    }
    // An exact test for zero can succeed because rotated and negligible entries are set to 0.0
    // outright.
    if (sm == 0.0) return 0;
    // The first three sweeps leave small entries for later: with n = 4 and sm = 8 the threshold is
    // 0.2 * 8 / 16 = 0.1. From then on any nonzero entry qualifies.
    const double tresh = (sweep < 3) ? 0.2 * sm / static_cast<double>(n * n) : 0.0;

    for (std::size_t p = 0; p + 1 < n; ++p) {
      for (std::size_t q = p + 1; q < n; ++q) {
        const double g = 100.0 * std::fabs(a[p][q]);
        // Once four sweeps are done, an entry too small to change either diagonal value even when
        // multiplied by 100 is cleared without a rotation.
        if (sweep > 3 && std::fabs(d[p] + g) == std::fabs(d[p]) && std::fabs(d[q] + g) == std::fabs(d[q])) {
          a[p][q] = 0.0;
          continue;
        }
        // With a threshold of 0 this still skips zero entries, which keeps the division by a[p][q]
        // below defined.
        if (std::fabs(a[p][q]) <= tresh) continue;

        double h = d[q] - d[p];
        double t = 0.0;
        // For an entry tiny beside h, the quotient is accurate enough and avoids squaring a huge
        // theta.
        if (std::fabs(h) + g == std::fabs(h)) {
          t = a[p][q] / h;
        } else {
          const double theta = h / (2.0 * a[p][q]);
          // Takes the smaller root of t*t + 2*theta*t - 1 = 0, so the angle stays within 45
          // degrees. For d[p] = d[q] = 2 and a[p][q] = 1, theta is 0 and t is 1, which gives the
          // eigenvalues 1 and 3.
          t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
          if (theta < 0.0) t = -t;
        }
        const double c = 1.0 / std::sqrt(t * t + 1.0);
        const double s = t * c;
        const double tau = s / (1.0 + c);
        h = t * a[p][q];
        d[p] -= h;
        d[q] += h;
        a[p][q] = 0.0;
        // The three ranges of j visit only entries above the diagonal; the diagonal is tracked in
        // d, and the lower triangle of a stays as it was.
        for (std::size_t j = 0; j < p; ++j) rotate(a, j, p, j, q, s, tau);
        for (std::size_t j = p + 1; j < q; ++j) rotate(a, p, j, j, q, s, tau);
        for (std::size_t j = q + 1; j < n; ++j) rotate(a, p, j, q, j, s, tau);
        for (std::size_t j = 0; j < n; ++j) rotate(v, j, p, j, q, s, tau);
      }
    }
  }
  errorMsg::reportError(
      std::vector<std::string>{"problems in function MyJacobi. more than MaxNumberOfSweeps were necesary."}, 1);
}

double gammln(double x) {
  static const double cof[6] = {76.18009172947146,     -86.50532032941678,    24.01409824083091,
                                -1.231739572450155,    0.001208650973866179, -5.395239384953e-06};
  double ser = 1.0;
  for (int j = 0; j < 6; ++j) ser += cof[j] / (x + j + 1);
  const double tmp = x + 5.5;
  // Stays in logarithms, so an x whose gamma function would overflow a double still gives a
  // result.
  return std::log(2.5066282746310005 * ser / x) - (tmp - (x + 0.5) * std::log(tmp));
}

void gser(double* gamser, double a, double x, double* gln) {
  constexpr int ITMAX = 100;
  constexpr double EPS = 3e-7;
  *gln = gammln(a);
  // Handles x = 0 before the logarithm of x is needed; *gln is already set by then.
  if (x <= 0.0) {
    if (x < 0.0) LOG(1, "x less than 0 in routine gser");
    *gamser = 0.0;
    return;
  }
  double ap = a;
  double del = 1.0 / a;
  double sum = del;
  bool converged = false;
  for (int n = 0; n < ITMAX; ++n) {
    ap += 1.0;
    // Each term is the previous one times x / (a + n), with n counting from 1; the sum ends when a
    // term falls below EPS of it.
    del *= x / ap;
    sum += del;
    if (std::fabs(del) < std::fabs(sum) * EPS) {
      converged = true;
      break;
    }
  }
  if (!converged) LOG(1, "a too large, ITMAX too small in routine gser");
  *gamser = sum * std::exp(a * std::log(x) - x - *gln);
}

void gcf(double* gammcf, double a, double x, double* gln) {
  constexpr int ITMAX = 100;
  constexpr double EPS = 3e-7;
  // Stands in for a denominator close to 0, so that the divisions in the loop stay finite.
  constexpr double FPMIN = 1e-30;
  *gln = gammln(a);
  double b = x + 1.0 - a;
  double c = 1.0 / FPMIN;
  double dd = 1.0 / b;
  double h = dd;
  bool converged = false;
  for (int i = 1; i <= ITMAX; ++i) {
    const double di = static_cast<double>(i);
    const double an = -di * (di - a);
    b += 2.0;
    dd = an * dd + b;
    if (std::fabs(dd) < FPMIN) dd = FPMIN;
    c = b + an / c;
    if (std::fabs(c) < FPMIN) c = FPMIN;
    dd = 1.0 / dd;
    const double del = dd * c;
    // h is the fraction so far; each step multiplies in one correction, and the loop ends when
    // that is within EPS of 1.
    h *= del;
    if (std::fabs(del - 1.0) < EPS) {
      converged = true;
      break;
    }
  }
  if (!converged) LOG(1, "a too large, ITMAX too small in gcf");
  *gammcf = std::exp(a * std::log(x) - x - *gln) * h;
}

double gammp(double a, double x) {
  if (x < 0.0 || a <= 0.0) LOG(1, "Invalid arguments in routine gammp");
  double gln = 0.0;
  // The series converges quickly below a + 1, the continued fraction above it. For a = 1, x = 0.5
  // takes the series and gives about 0.393; x = 3 gets about 0.050 from gcf and returns 0.950.
  if (x < a + 1.0) {
    double gamser = 0.0;
    gser(&gamser, a, x, &gln);
    return gamser;
  }
  double gammcf = 0.0;
  gcf(&gammcf, a, x, &gln);
  return 1.0 - gammcf;
}
