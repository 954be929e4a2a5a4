#include "models/clenshawKernel.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "models/chebyshevAccelerator.h"
#include "models/datMatrixHolder.h"
#include "models/vemAll.h"

namespace {

using clenshawKernel::path;

const path widePaths[] = {path::baseline, path::avx2, path::avx512};

std::string nameOf(path p) {
  switch (p) {
    case path::scalar: return "scalar";
    case path::baseline: return "baseline";
    case path::avx2: return "avx2";
    case path::avx512: return "avx512";
  }
  return "?";
}

// A coefficient table in the kernel's layout: orders 0 .. orders-1 of
// `cells` cells (a multiple of laneBlock).
struct table {
  std::size_t cells;
  int orders;
  std::vector<double> byOrder;
};

// The first `orders` of the 60 Chebyshev coefficients of every P_ij of a
// model on [0, 2] (the program's expansions), cells i * 20 + j.
table modelTable(const chebyshevAccelerator& cheb, int orders) {
  table t{400, orders, std::vector<double>(400 * static_cast<std::size_t>(orders), 0.0)};
  Vdouble c;
  for (std::size_t i = 0; i < 20; ++i) {
    for (std::size_t j = 0; j < 20; ++j) {
      cheb.chebft(c, 60, static_cast<int>(i), static_cast<int>(j));
      for (std::size_t l = 0; l < static_cast<std::size_t>(orders); ++l) t.byOrder[l * 400 + i * 20 + j] = c[l];
    }
  }
  return t;
}

// Coefficients of random signs and magnitudes from 1e-300 to 1e3, zeros of
// both signs among them, for cells that fill no whole block of the wide
// paths (72 = 2 x 32 + 8).
table randomTable(int orders, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> exponent(-300.0, 3.0);
  std::uniform_int_distribution<int> kind(0, 9);
  table t{72, orders, std::vector<double>(72 * static_cast<std::size_t>(orders))};
  for (double& c : t.byOrder) {
    const int k = kind(gen);
    c = k == 0 ? 0.0 : k == 1 ? -0.0 : (k % 2 == 0 ? 1.0 : -1.0) * std::pow(10.0, exponent(gen));
  }
  return t;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b, std::string& where) {
  for (std::size_t c = 0; c < a.size(); ++c) {
    if (std::bit_cast<std::uint64_t>(a[c]) != std::bit_cast<std::uint64_t>(b[c])) {
      where = "cell " + std::to_string(c) + ": " + std::to_string(a[c]) + " against " + std::to_string(b[c]);
      return false;
    }
  }
  return true;
}

}  // namespace

TEST(clenshawKernelTest, EveryPathGivesTheBitsOfTheScalarLoop) {
  // The program's expansions (m = 13) and shorter and longer sums, at the
  // ends of the interval, near them (lengths of 1e-12 and just below 2),
  // and inside; y = (2t - 2) / (0 - 2) = 1 - t for a length t on [0, 2].
  std::vector<table> tables;
  for (const datMatrixString& matrix : {datMatrixHolder::jones, datMatrixHolder::wag}) {
    const vemAll model(matrix);
    const chebyshevAccelerator cheb(&model, 20, 60, 13, 0.0, 2.0);
    tables.push_back(modelTable(cheb, 14));
    tables.push_back(modelTable(cheb, 60));
  }
  tables.push_back(randomTable(14, 3));
  tables.push_back(randomTable(3, 4));
  const double ys[] = {1.0, 1.0 - 1e-12, 1.0 - 1e-6, 0.999, 0.63, 0.0, -1e-17, -0.37, -0.999999, -1.0};
  int compared = 0;
  for (const path p : widePaths) {
    if (!clenshawKernel::available(p)) continue;
    for (const table& t : tables) {
      for (const int m : {0, 1, 2, 13, t.orders - 1}) {
        if (m >= t.orders) continue;
        for (const double y : ys) {
          std::vector<double> expected(t.cells), got(t.cells, -7.0);
          const bool expectedOutside =
              clenshawKernel::evaluate(path::scalar, t.byOrder.data(), t.cells, m, y, expected.data());
          const bool outside = clenshawKernel::evaluate(p, t.byOrder.data(), t.cells, m, y, got.data());
          std::string where;
          EXPECT_TRUE(sameBits(got, expected, where)) << nameOf(p) << " m " << m << " y " << y << " " << where;
          EXPECT_EQ(outside, expectedOutside) << nameOf(p) << " m " << m << " y " << y;
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(compared, 0);  // the baseline path runs everywhere
}

TEST(clenshawKernelTest, ScalarLoopIsTheTruncatedChebyshevSum) {
  // sum_{l=0..m} c_l T_l(y) - c_0 / 2 with T_0 = 1, T_1 = y, T_2 = 2y^2 - 1,
  // T_3 = 4y^3 - 3y: c = (2, 0.5, -0.25, 0.125) at y = 0.5 gives
  // 1 + 0.25 + 0.125 - 0.125 = 1.25, and c = (1, 0, 0, 0) gives 0.5.
  std::vector<double> byOrder(4 * 8, 0.0);
  const double c[4] = {2.0, 0.5, -0.25, 0.125};
  for (int l = 0; l < 4; ++l) byOrder[static_cast<std::size_t>(l) * 8] = c[l];
  for (std::size_t cell = 1; cell < 8; ++cell) byOrder[cell] = 1.0;
  std::vector<double> out(8);
  EXPECT_TRUE(clenshawKernel::evaluate(path::scalar, byOrder.data(), 8, 3, 0.5, out.data()));
  EXPECT_EQ(out[0], 1.25);
  for (std::size_t cell = 1; cell < 8; ++cell) EXPECT_EQ(out[cell], 0.5);
}

TEST(clenshawKernelTest, ReportsValuesOutsideTheUnitIntervalOnEveryPath) {
  // With c_0 alone every value is c_0 / 2. One cell of 16 at a time holds
  // the value under test, the others 0.5.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double value;
    bool outside;
  } cases[] = {{0.5, false},          {1.0, false}, {0x1p-1074, false}, {nan, false},
               {1.0 + 0x1p-52, true}, {0.0, true},  {-0.0, true},       {-1e-300, true}};
  for (const path p : {path::scalar, path::baseline, path::avx2, path::avx512}) {
    if (!clenshawKernel::available(p)) continue;
    for (const auto& c : cases) {
      for (const std::size_t at : {std::size_t{0}, std::size_t{13}}) {
        std::vector<double> byOrder(16, 1.0);
        byOrder[at] = 2.0 * c.value;
        std::vector<double> out(16);
        EXPECT_EQ(clenshawKernel::evaluate(p, byOrder.data(), 16, 0, 0.3, out.data()), c.outside)
            << nameOf(p) << " value " << c.value << " at " << at;
      }
    }
  }
}
