#include "likelihood/pruningKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace {

using pruningKernel::offset;

// One node update: n states, `patterns` patterns, sons given as a string of
// 'i' (inner son with a buffer) and 't' (tip through a table of sums).
// zeroAt >= 0 makes every state of that pattern 0 in the first son (a
// pattern at or past `patterns` is a padding lane).
struct kernelCase {
  int n;
  int patterns;
  std::string sons;
  bool scaling;
  int zeroAt;
};

struct sonData {
  std::vector<double> matrix;
  std::vector<double> partials;
  std::vector<int> scale;
  std::vector<int> codes;
  std::vector<double> sums;
};

constexpr int codeCount = 6;  // code 0 of every table is all zeros

sonData makeSon(char kind, const kernelCase& kc, bool first, std::mt19937_64& gen) {
  const std::size_t ns = static_cast<std::size_t>(kc.n);
  const std::size_t padded = pruningKernel::paddedPatterns(kc.patterns);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> counts(0, 3);
  sonData d;
  for (std::size_t i = 0; i < ns * ns; ++i) d.matrix.push_back(unit(gen));
  if (kind == 'i') {
    d.partials.assign(pruningKernel::bufferSize(kc.patterns, kc.n), 0.0);
    d.scale.assign(padded, 0);
    for (std::size_t p = 0; p < padded; ++p) {
      // Every third pattern small enough that two such sons fall below 2^-256.
      const int e = p % 3 == 0 ? -150 : 0;
      const bool zero = first && static_cast<int>(p) == kc.zeroAt;
      for (int c = 0; c < kc.n; ++c)
        d.partials[offset(static_cast<int>(p), c, kc.n)] = zero ? 0.0 : std::ldexp(unit(gen), e);
      d.scale[p] = counts(gen);
    }
  } else {
    d.sums.assign(static_cast<std::size_t>(codeCount) * ns, 0.0);
    for (std::size_t i = ns; i < d.sums.size(); ++i) d.sums[i] = unit(gen);
    std::uniform_int_distribution<int> code(1, codeCount - 1);
    for (std::size_t p = 0; p < padded; ++p)
      d.codes.push_back(first && static_cast<int>(p) == kc.zeroAt ? 0 : code(gen));
  }
  return d;
}

// The recursion written out per pattern and state, in the documented order.
bool plainUpdate(const kernelCase& kc, const std::vector<sonData>& sons, std::vector<double>& parent,
                 std::vector<int>& scale) {
  const int n = kc.n;
  const int padded = static_cast<int>(pruningKernel::paddedPatterns(kc.patterns));
  parent.assign(pruningKernel::bufferSize(kc.patterns, n), 0.0);
  scale.assign(static_cast<std::size_t>(padded), 0);
  bool allZero = false;
  for (int p = 0; p < padded; ++p) {
    const std::size_t pp = static_cast<std::size_t>(p);
    for (int c = 0; c < n; ++c) {
      double product = 1.0;
      for (std::size_t s = 0; s < sons.size(); ++s) {
        const sonData& d = sons[s];
        if (kc.sons[s] == 'i') {
          double sum = 0.0;
          for (int k = 0; k < n; ++k)
            sum += d.matrix[static_cast<std::size_t>(c * n + k)] * d.partials[offset(p, k, n)];
          product *= sum;
        } else {
          product *= d.sums[static_cast<std::size_t>(d.codes[pp] * n + c)];
        }
      }
      parent[offset(p, c, n)] = product;
    }
    for (std::size_t s = 0; s < sons.size(); ++s) {
      if (kc.sons[s] == 'i') scale[pp] += sons[s].scale[pp];
    }
    double largest = 0.0;
    for (int c = 0; c < n; ++c) largest = std::max(largest, std::fabs(parent[offset(p, c, n)]));
    if (largest == 0.0) {
      if (p < kc.patterns) allZero = true;
    } else if (kc.scaling && largest < std::ldexp(1.0, -pruningKernel::scaleExponent)) {
      for (int c = 0; c < n; ++c) parent[offset(p, c, n)] *= std::ldexp(1.0, pruningKernel::scaleExponent);
      scale[pp] += 1;
    }
  }
  return allZero;
}

// Odd and even state counts around the kernel's groups of states and pairs
// of tip states, pattern counts below, at and past a block of lanes, one to
// three sons in every tip/inner order, all-zero patterns in and past the
// real patterns.
const std::vector<kernelCase> cases = {
    {1, 5, "ii", true, -1},   {2, 9, "ti", true, -1},   {3, 13, "iti", true, 2},   {4, 8, "tt", false, -1},
    {4, 3, "tii", true, 6},   {5, 17, "it", true, -1},  {6, 16, "iii", false, 0},  {7, 1, "t", true, -1},
    {8, 30, "ii", true, -1},  {9, 23, "ti", true, 20},  {20, 37, "iit", true, -1}, {20, 8, "ti", false, -1},
    {20, 41, "ii", true, 40}, {61, 11, "it", true, 4},  {3, 5, "", true, -1},
};

}  // namespace

TEST(pruningKernelTest, UpdatePartialsIsBitIdenticalWithThePlainRecursion) {
  std::mt19937_64 gen(20261222);
  for (const kernelCase& kc : cases) {
    std::vector<sonData> data;
    for (std::size_t s = 0; s < kc.sons.size(); ++s) data.push_back(makeSon(kc.sons[s], kc, s == 0, gen));
    std::vector<pruningKernel::son> sons(data.size());
    for (std::size_t s = 0; s < data.size(); ++s) {
      sons[s].matrix = data[s].matrix.data();
      if (kc.sons[s] == 'i') {
        sons[s].partials = data[s].partials.data();
        sons[s].scale = data[s].scale.data();
      } else {
        sons[s].tipCodes = data[s].codes.data();
        sons[s].tipSums = data[s].sums.data();
      }
    }
    std::vector<double> expected;
    std::vector<int> expectedScale;
    const bool expectedZero = plainUpdate(kc, data, expected, expectedScale);

    // Start from garbage: the kernel must overwrite every value it returns.
    std::vector<double> parent(expected.size(), -7.0);
    std::vector<int> scale(expectedScale.size(), 99);
    const bool zero = pruningKernel::updatePartials(kc.n, kc.patterns, sons.data(), static_cast<int>(sons.size()),
                                                    kc.scaling, parent.data(), scale.data());
    const std::string label = "n " + std::to_string(kc.n) + " patterns " + std::to_string(kc.patterns) + " sons " +
                              kc.sons + (kc.scaling ? " scaled" : "");
    EXPECT_EQ(zero, expectedZero) << label;
    EXPECT_EQ(expectedZero, kc.zeroAt >= 0 && kc.zeroAt < kc.patterns) << label;
    int scaled = 0;
    for (int p = 0; p < kc.patterns; ++p) {
      const std::size_t pp = static_cast<std::size_t>(p);
      EXPECT_EQ(scale[pp], expectedScale[pp]) << label << " pattern " << p;
      for (int c = 0; c < kc.n; ++c) {
        EXPECT_EQ(parent[offset(p, c, kc.n)], expected[offset(p, c, kc.n)])
            << label << " pattern " << p << " state " << c;
      }
    }
    for (int p = 0; p < kc.patterns; ++p) {
      int sonCounts = 0;
      for (std::size_t s = 0; s < data.size(); ++s)
        sonCounts += kc.sons[s] == 'i' ? data[s].scale[static_cast<std::size_t>(p)] : 0;
      scaled += expectedScale[static_cast<std::size_t>(p)] - sonCounts;
    }
    // Cases with two inner sons rescale their first pattern when scaling.
    const bool twoInner = std::count(kc.sons.begin(), kc.sons.end(), 'i') >= 2;
    if (kc.scaling && twoInner && kc.zeroAt != 0) {
      EXPECT_GT(scaled, 0) << label;
    }
    if (!kc.scaling) {
      EXPECT_EQ(scaled, 0) << label;
    }
  }
}
