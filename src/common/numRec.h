#ifndef VANTREL_COMMON_NUMREC_H
#define VANTREL_COMMON_NUMREC_H

#include <algorithm>
#include <cmath>

#include "common/definitions.h"
#include "common/errorMsg.h"

// One-dimensional minimisers, the symmetric eigen-decomposition and the
// incomplete gamma function. They follow the classic formulations of Brent's
// method (with and without derivatives), the cyclic Jacobi method, and the
// series and continued-fraction evaluations of P(a, x), with the constants
// the program fixes below.

namespace numRecDetail {
// +magnitude when the sign source is >= 0, -magnitude otherwise.
inline double signOf(double magnitude, double signSource) {
  return signSource >= 0.0 ? std::fabs(magnitude) : -std::fabs(magnitude);
}
}  // namespace numRecDetail

// Brent's parabolic-interpolation minimiser without derivatives on the bracket
// [min(ax, cx), max(ax, cx)] starting from bx. Returns F at the minimum and
// stores its abscissa in *xmin. tol is relative. The golden-section ratio and
// the absolute tolerance floor are the single-precision values of 0.3819660
// and 1e-10, widened to double.
template <typename Func>
double brent(double ax, double bx, double cx, Func f, double tol, double* xmin) {
  constexpr int ITMAX = 100;
  constexpr double CGOLD = 0.3819659948348999;
  constexpr double ZEPS = 1.000000013351432e-10;

  double a = std::min(ax, cx);
  double b = std::max(ax, cx);
  double x = bx, w = bx, v = bx;
  double fx = f(bx);
  double fw = fx, fv = fx;
  double e = 0.0;
  double d = 0.0;

  for (int iter = 0; iter < ITMAX; ++iter) {
    const double xm = (a + b) / 2.0;
    const double tol1 = tol * std::fabs(x) + ZEPS;
    const double tol2 = 2.0 * tol1;
    if (std::fabs(x - xm) <= tol2 - (b - a) / 2.0) {
      *xmin = x;
      return fx;
    }
    bool parabolicStep = false;
    if (std::fabs(e) > tol1) {
      const double r = (x - w) * (fx - fv);
      double q = (x - v) * (fx - fw);
      double p = (x - v) * q - (x - w) * r;
      q = 2.0 * (q - r);
      if (q > 0.0) p = -p;
      q = std::fabs(q);
      const double etemp = e;
      e = d;
      if (!(std::fabs(p) >= std::fabs(q * etemp / 2.0) || p <= q * (a - x) || p >= q * (b - x))) {
        d = p / q;
        const double u = x + d;
        if (u - a < tol2 || b - u < tol2) d = numRecDetail::signOf(tol1, xm - x);
        parabolicStep = true;
      }
    }
    if (!parabolicStep) {
      e = (x >= xm) ? a - x : b - x;
      d = CGOLD * e;
    }
    const double u = (std::fabs(d) >= tol1) ? x + d : x + numRecDetail::signOf(tol1, d);
    const double fu = f(u);
    if (fu <= fx) {
      if (u >= x) a = x; else b = x;
      v = w; w = x; x = u;
      fv = fw; fw = fx; fx = fu;
    } else {
      if (u < x) a = u; else b = u;
      if (fu <= fw || w == x) {
        v = w; w = u;
        fv = fw; fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u;
        fv = fu;
      }
    }
  }
  errorMsg::reportError(" too many iterations in function, brent. ", 1);
}

// Brent's minimiser with derivatives. Same bracket and tolerance logic as
// brent, with the absolute floor 1e-10; a tolerance-sized trial step never
// goes below ax.
template <typename Func, typename DFunc>
double dbrent(double ax, double bx, double cx, Func f, DFunc df, double tol, double* xmin) {
  constexpr int ITMAX = 100;
  constexpr double ZEPS = 1e-10;

  double a = std::min(ax, cx);
  double b = std::max(ax, cx);
  double x = bx, w = bx, v = bx;
  double fx = f(x);
  double fw = fx, fv = fx;
  double dx = df(x);
  double dw = dx, dv = dx;
  double e = 0.0;
  double d = 0.0;

  for (int iter = 0; iter < ITMAX; ++iter) {
    const double xm = (a + b) / 2.0;
    const double tol1 = tol * std::fabs(x) + ZEPS;
    const double tol2 = 2.0 * tol1;
    if (std::fabs(x - xm) <= tol2 - (b - a) / 2.0) {
      *xmin = x;
      return fx;
    }
    bool bisection = true;
    if (std::fabs(e) > tol1) {
      double d1 = 2.0 * (b - a);
      double d2 = d1;
      if (dw != dx) d1 = (w - x) * dx / (dx - dw);
      if (dv != dx) d2 = (v - x) * dx / (dx - dv);
      const double u1 = x + d1;
      const double u2 = x + d2;
      const bool ok1 = (a - u1) * (u1 - b) > 0.0 && dx * d1 <= 0.0;
      const bool ok2 = (a - u2) * (u2 - b) > 0.0 && dx * d2 <= 0.0;
      const double olde = e;
      e = d;
      if (ok1 || ok2) {
        if (ok1 && ok2) d = (std::fabs(d1) < std::fabs(d2)) ? d1 : d2;
        else if (ok1) d = d1;
        else d = d2;
        if (std::fabs(d) <= std::fabs(olde / 2.0)) {
          const double u = x + d;
          if (u - a < tol2 || b - u < tol2) d = numRecDetail::signOf(tol1, xm - x);
          bisection = false;
        }
      }
    }
    if (bisection) {
      e = (dx >= 0.0) ? a - x : b - x;
      d = e / 2.0;
    }
    double u = 0.0;
    double fu = 0.0;
    if (std::fabs(d) >= tol1) {
      u = x + d;
      fu = f(u);
    } else {
      u = x + numRecDetail::signOf(tol1, d);
      if (u < ax) u = x;
      fu = f(u);
      if (fu > fx) {
        *xmin = x;
        return fx;
      }
    }
    const double du = df(u);
    if (fu <= fx) {
      if (u >= x) a = x; else b = x;
      v = w; fv = fw; dv = dw;
      w = x; fw = fx; dw = dx;
      x = u; fx = fu; dx = du;
    } else {
      if (u < x) a = u; else b = u;
      if (fu <= fw || w == x) {
        v = w; fv = fw; dv = dw;
        w = u; fw = fu; dw = du;
      } else if (fu < fv || v == x || v == w) {
        v = u; fv = fu; dv = du;
      }
    }
  }
  errorMsg::reportError("Too many iterations in routine dbrent", 1);
}

// Makes the matrix exactly symmetric (upper entries take the lower ones), or
// stops the program when an upper entry exceeds its lower one by more than
// 1e-8.
void validateSym(VVdouble& a);

// Cyclic Jacobi eigen-decomposition of the symmetric matrix a (its upper
// triangle is destroyed). On return d holds the eigenvalues, in no particular
// order, and column k of v the unit eigenvector of d[k]. v and d must be
// pre-sized to n x n and n. Returns 0.
int MyJacobi(VVdouble& a, VVdouble& v, Vdouble& d);

// ln Gamma(x) for x > 0 (Lanczos approximation).
double gammln(double x);
// Series evaluation of P(a, x); *gln receives ln Gamma(a).
void gser(double* gamser, double a, double x, double* gln);
// Continued-fraction evaluation of Q(a, x) = 1 - P(a, x); *gln receives ln Gamma(a).
void gcf(double* gammcf, double a, double x, double* gln);
// The regularised lower incomplete gamma function P(a, x).
double gammp(double a, double x);

#endif
