/*
 * Checks the numerical routines against answers known in closed form: minimisation along a line
 * with and without a derivative, eigenvectors of symmetric matrices, and the gamma functions. The
 * tests take results from return values and output arguments and allow a tolerance where rounding
 * is expected. They stand alone, except that the log stream myLog::_out is global, so the test
 * that redirects it has to put it back.
 */
#include "common/numRec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "common/logFile.h"
#include "testSupport.h"

using ::testing::StrEq;

// The value is held to 1e-12 but the place only to 1e-6: near its minimum (x - 2)^2 + 3 grows with
// the square of the distance, so an error of 1e-6 in x shifts it by about 1e-12.
TEST(brentTest, FindsMinimumOfKnownFunctions) {
  double xmin = 0.0;
  const double fmin = brent(0.0, 1.0, 5.0, [](double x) { return (x - 2.0) * (x - 2.0) + 3.0; }, 1e-8, &xmin);
  EXPECT_NEAR(xmin, 2.0, 1e-6);
  EXPECT_NEAR(fmin, 3.0, 1e-12);

  // -log(x) + x has its minimum at x = 1; the bracket is given in reverse.
  const double f2 = brent(4.0, 0.5, 0.01, [](double x) { return -std::log(x) + x; }, 1e-10, &xmin);
  EXPECT_NEAR(xmin, 1.0, 1e-6);
  EXPECT_NEAR(f2, 1.0, 1e-12);
}

TEST(brentTest, StaysInsideBracketWhenMinimumIsOutside) {
  double xmin = 0.0;
  brent(1.0, 1.5, 2.0, [](double x) { return x; }, 1e-8, &xmin);
  EXPECT_GE(xmin, 1.0);
  EXPECT_LT(xmin, 1.0 + 1e-6);
}

TEST(dbrentTest, FindsMinimumWithDerivative) {
  double xmin = 0.0;
  const auto f = [](double x) { return std::cosh(x - 0.7); };
  const auto df = [](double x) { return std::sinh(x - 0.7); };
  const double fmin = dbrent(0.0, 0.3, 2.0, f, df, 1e-8, &xmin);
  EXPECT_NEAR(xmin, 0.7, 1e-6);
  EXPECT_NEAR(fmin, 1.0, 1e-12);
}

// Keeps the lowest x ever asked for, since a function may be undefined below the bracket. The
// slope is 1 throughout, which drives the search to ax = 0; xmin must end within 1e-6 of it
// although the tolerance is 0.01.
TEST(dbrentTest, NeverEvaluatesBelowTheFirstArgument) {
  double lowest = 1e300;
  const auto f = [&lowest](double x) {
    lowest = std::min(lowest, x);
    return x;  // decreases towards ax
  };
  const auto df = [](double) { return 1.0; };
  double xmin = -1.0;
  dbrent(0.0, 0.5, 2.0, f, df, 0.01, &xmin);
  EXPECT_GE(lowest, 0.0);
  EXPECT_GE(xmin, 0.0);
  EXPECT_LT(xmin, 1e-6);
}

TEST(validateSymTest, CopiesLowerIntoUpper) {
  VVdouble a{{1.0, 2.0}, {2.5, 3.0}};  // lower exceeds upper: no stop
  validateSym(a);
  EXPECT_EQ(a[0][1], 2.5);
  EXPECT_EQ(a[1][0], 2.5);
}

TEST(validateSymTest, UpperExceedingLowerStops) {
  VVdouble a{{1.0, 2.5}, {2.0, 3.0}};
  vantrelTest::expectStop([&] { validateSym(a); }, 1,
                          StrEq("v[0][1]=2.5\nv[1][0]=2\n\ntrying to find eigen values to non-sym matrix\n"));
}

namespace {

// Checks A v_k = d_k v_k and unit columns.
void expectEigenpairs(const VVdouble& original, const VVdouble& v, const Vdouble& d) {
  const std::size_t n = original.size();
  for (std::size_t k = 0; k < n; ++k) {
    double norm = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      double av = 0.0;
      for (std::size_t j = 0; j < n; ++j) av += original[i][j] * v[j][k];
      EXPECT_NEAR(av, d[k] * v[i][k], 1e-12);
      norm += v[i][k] * v[i][k];
    }
    EXPECT_NEAR(norm, 1.0, 1e-12);
  }
}

}  // namespace

TEST(MyJacobiTest, DiagonalMatrixReturnsAtOnce) {
  VVdouble a{{3.0, 0.0, 0.0}, {0.0, -1.0, 0.0}, {0.0, 0.0, 2.0}};
  // Filled with 9 so that entries MyJacobi fails to write show up in the comparison.
  VVdouble v(3, Vdouble(3, 9.0));
  Vdouble d(3, 9.0);
  EXPECT_EQ(MyJacobi(a, v, d), 0);
  EXPECT_EQ(d, (Vdouble{3.0, -1.0, 2.0}));
  EXPECT_EQ(v, (VVdouble{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
}

TEST(MyJacobiTest, EqualDiagonalRotatesByOne) {
  VVdouble a{{2.0, 1.0}, {1.0, 2.0}};
  const VVdouble original = a;
  VVdouble v(2, Vdouble(2));
  Vdouble d(2);
  EXPECT_EQ(MyJacobi(a, v, d), 0);
  // h = 0 gives t = 1: a rotation by 45 degrees.
  EXPECT_DOUBLE_EQ(d[0], 1.0);
  EXPECT_DOUBLE_EQ(d[1], 3.0);
  // The sign of an eigenvector is arbitrary, hence the absolute value.
  EXPECT_NEAR(std::fabs(v[0][0]), std::sqrt(0.5), 1e-15);
  expectEigenpairs(original, v, d);
}

TEST(MyJacobiTest, KnownEigenpairsOfSymmetricMatrix) {
  // Eigenvalues 2 - sqrt(2), 2 and 2 + sqrt(2) of the tridiagonal (-1, 2, -1).
  VVdouble a{{2.0, -1.0, 0.0}, {-1.0, 2.0, -1.0}, {0.0, -1.0, 2.0}};
  const VVdouble original = a;
  VVdouble v(3, Vdouble(3));
  Vdouble d(3);
  EXPECT_EQ(MyJacobi(a, v, d), 0);
  // The order of the eigenvalues is not part of the check, so a copy is sorted; d itself must stay
  // in step with the columns of v.
  Vdouble sorted = d;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_NEAR(sorted[0], 2.0 - std::sqrt(2.0), 1e-14);
  EXPECT_NEAR(sorted[1], 2.0, 1e-14);
  EXPECT_NEAR(sorted[2], 2.0 + std::sqrt(2.0), 1e-14);
  expectEigenpairs(original, v, d);
}

TEST(gammaFunctionsTest, LogGammaAgainstLibrary) {
  for (const double x : {0.01, 0.5, 1.0, 2.5, 7.0, 30.0}) EXPECT_NEAR(gammln(x), std::lgamma(x), 1e-9) << x;
}

TEST(gammaFunctionsTest, IncompleteGammaAgainstClosedForms) {
  EXPECT_NEAR(gammp(1.0, 1.0), 1.0 - std::exp(-1.0), 3e-7 * (1.0 - std::exp(-1.0)));
  EXPECT_NEAR(gammp(1.0, 3.0), 1.0 - std::exp(-3.0), 1e-7);   // continued fraction
  // P(2, x) = 1 - e^-x (1 + x), which gives the factor 1.5 for x = 0.5 and 5 for x = 4.
  EXPECT_NEAR(gammp(2.0, 0.5), 1.0 - std::exp(-0.5) * 1.5, 1e-7);
  EXPECT_NEAR(gammp(2.0, 4.0), 1.0 - std::exp(-4.0) * 5.0, 1e-7);
  for (const double x : {0.1, 0.7, 2.0, 6.0}) EXPECT_NEAR(gammp(0.5, x), std::erf(std::sqrt(x)), 1e-7) << x;
}

TEST(gammaFunctionsTest, SeriesLogsOnlyForNegativeArgument) {
  std::ostringstream log;
  myLog::_out = &log;
  double result = -1.0, gln = 0.0;
  gser(&result, 1.0, 0.0, &gln);
  EXPECT_EQ(result, 0.0);
  EXPECT_EQ(log.str(), "");
  gser(&result, 1.0, -1.0, &gln);
  EXPECT_EQ(result, 0.0);
  EXPECT_EQ(log.str(), "x less than 0 in routine gser");
  // Emptied first, because the next check wants the message at position 0 of the log.
  log.str("");
  gammp(0.0, 1.0);
  EXPECT_EQ(log.str().rfind("Invalid arguments in routine gammp", 0), 0u);
  // The stream is local to this test; left in place, the global pointer would dangle.
  myLog::_out = nullptr;
}

TEST(gammaFunctionsTest, ContinuedFractionGivesComplement) {
  double q = 0.0, gln = 0.0;
  gcf(&q, 3.0, 10.0, &gln);
  // Q(3, x) = e^-x (1 + x + x^2 / 2)
  EXPECT_NEAR(q, std::exp(-10.0) * (1.0 + 10.0 + 50.0), 1e-10);
  EXPECT_NEAR(gln, std::log(2.0), 1e-10);
}
