#include "likelihood/pruningKernel.h"

#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "testSupport.h"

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
  int codes = 6;  // codes of every tip table; code 0 is all zeros
};

struct sonData {
  std::vector<double> matrix;
  std::vector<double> partials;
  std::vector<int> scale;
  std::vector<int> codes;
  std::vector<double> sums;
  std::vector<double> columns;
};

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
    d.sums.assign(static_cast<std::size_t>(kc.codes) * ns, 0.0);
    for (std::size_t i = ns; i < d.sums.size(); ++i) d.sums[i] = unit(gen);
    if (kc.codes <= pruningKernel::tipColumnCodes) {
      d.columns.assign(pruningKernel::tipColumnsSize(kc.n, kc.codes), -1.0);
      pruningKernel::tipColumns(kc.n, kc.codes, d.sums.data(), d.columns.data());
    }
    std::uniform_int_distribution<int> code(1, kc.codes - 1);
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
    {1, 5, "ii", true, -1},
    {2, 9, "ti", true, -1},
    {3, 13, "iti", true, 2},
    {4, 8, "tt", false, -1},
    {4, 3, "tii", true, 6},
    {5, 17, "it", true, -1},
    {6, 16, "iii", false, 0},
    {7, 1, "t", true, -1},
    {8, 30, "ii", true, -1},
    {9, 23, "ti", true, 20},
    {20, 37, "iit", true, -1},
    {20, 8, "ti", false, -1},
    {20, 41, "ii", true, 40},
    {61, 11, "it", true, 4},
    {3, 5, "", true, -1},
    // Past the groups of five blocks the eight-lane build takes at a time,
    // with a group and each count of last blocks after it (1 to 4).
    {20, 97, "tii", true, 90},
    {4, 203, "it", true, -1},
    {13, 330, "ti", false, 321},
    {20, 56, "ii", true, 50},
    {5, 72, "iit", true, -1},
    // Tables of 8, 16, 17, 21, 25 and 32 codes (one, two, three or four
    // vectors of a column for the eight-lane build's permutes) and of 40
    // (rows only).
    {4, 24, "it", true, -1, 8},
    {20, 45, "tt", true, -1, 16},
    {20, 45, "tt", true, 44, 21},
    {20, 45, "tt", true, 41, 25},
    {20, 77, "it", true, 70, 17},
    {4, 64, "ti", false, -1, 25},
    {20, 80, "tit", true, -1, 32},
    {61, 19, "ti", true, -1, 40},
};

// Every build the processor runs; "sse2" at least.
std::vector<pruningKernel::instructionSet> runnableSets() {
  std::vector<pruningKernel::instructionSet> sets;
  for (const auto set : {pruningKernel::instructionSet::sse2, pruningKernel::instructionSet::avx2,
                         pruningKernel::instructionSet::avx512}) {
    if (pruningKernel::supported(set)) sets.push_back(set);
  }
  return sets;
}

// Runs the body with the kernel forced to each build, then restores the
// build that was active.
template <typename Body>
void onEveryBuild(Body body) {
  const pruningKernel::instructionSet before = pruningKernel::activeInstructionSet();
  for (const pruningKernel::instructionSet set : runnableSets()) {
    pruningKernel::useInstructionSet(set);
    body(std::string(pruningKernel::name(set)));
  }
  pruningKernel::useInstructionSet(before);
}

struct caseData {
  std::vector<sonData> data;
  std::vector<pruningKernel::son> sons;
};

// Tips by rows, or by columns only when the table has few enough codes.
caseData makeCase(const kernelCase& kc, std::mt19937_64& gen, bool columns = false) {
  caseData c;
  for (std::size_t s = 0; s < kc.sons.size(); ++s) c.data.push_back(makeSon(kc.sons[s], kc, s == 0, gen));
  c.sons.resize(c.data.size());
  for (std::size_t s = 0; s < c.data.size(); ++s) {
    c.sons[s].matrix = c.data[s].matrix.data();
    if (kc.sons[s] == 'i') {
      c.sons[s].partials = c.data[s].partials.data();
      c.sons[s].scale = c.data[s].scale.data();
    } else {
      c.sons[s].tipCodes = c.data[s].codes.data();
      c.sons[s].tipSums = c.data[s].sums.data();
      if (columns && !c.data[s].columns.empty()) {
        c.sons[s].tipSums = nullptr;
        c.sons[s].tipColumns = c.data[s].columns.data();
        c.sons[s].tipCodeCount = kc.codes;
      }
    }
  }
  return c;
}

}  // namespace

TEST(pruningKernelTest, UpdatePartialsIsBitIdenticalWithThePlainRecursionOnEveryBuild) {
  onEveryBuild([](const std::string& build) {
    std::mt19937_64 gen(20261222);
    for (const kernelCase& kc : cases) {
      for (const bool columns : {false, true}) {
        const caseData cd = makeCase(kc, gen, columns);
        const std::vector<sonData>& data = cd.data;
        std::vector<double> expected;
        std::vector<int> expectedScale;
        const bool expectedZero = plainUpdate(kc, data, expected, expectedScale);

        // Start from garbage: the kernel must overwrite every value it returns.
        std::vector<double> parent(expected.size(), -7.0);
        std::vector<int> scale(expectedScale.size(), 99);
        const bool zero =
            pruningKernel::updatePartials(kc.n, kc.patterns, cd.sons.data(), static_cast<int>(cd.sons.size()),
                                          kc.scaling, parent.data(), scale.data());
        const std::string label = build + " n " + std::to_string(kc.n) + " patterns " + std::to_string(kc.patterns) +
                                  " sons " + kc.sons + (kc.scaling ? " scaled" : "") + " codes " +
                                  std::to_string(kc.codes) + (columns ? " by columns" : "");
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
  });
}

TEST(pruningKernelTest, TheCopyOfEveryBuildHoldsTheParentsValuesAndCounts) {
  // The copy target gets exactly what the parent gets (both aligned, as the
  // engine's buffers are), padding lanes too, with rescaled and all-zero
  // patterns among them.
  for (const kernelCase& kc : {kernelCase{20, 203, "tii", true, 150, 25}, kernelCase{4, 37, "ii", true, 3},
                               kernelCase{61, 11, "it", false, 4}}) {
    std::mt19937_64 gen(11);
    const caseData cd = makeCase(kc, gen, true);
    const std::size_t size = pruningKernel::bufferSize(kc.patterns, kc.n);
    const std::size_t padded = pruningKernel::paddedPatterns(kc.patterns);
    onEveryBuild([&](const std::string& build) {
      pruningKernel::alignedBuffer parent(size), copy(size);
      std::fill(parent.data(), parent.data() + size, -7.0);
      std::fill(copy.data(), copy.data() + size, -5.0);
      std::vector<int> scale(padded, 99), copyScale(padded, 98);
      const bool zero =
          pruningKernel::updatePartials(kc.n, kc.patterns, cd.sons.data(), static_cast<int>(cd.sons.size()), kc.scaling,
                                        parent.data(), scale.data(), {copy.data(), copyScale.data()});
      pruningKernel::streamDone();
      EXPECT_TRUE(zero) << build;
      EXPECT_EQ(copyScale, scale) << build;
      for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(copy.data()[i], parent.data()[i]) << build << " value " << i;
    });
  }
}

TEST(pruningKernelTest, EveryBuildGivesTheSameBitsOnEveryRangeOfBlocks) {
  // The builds against one another, on whole buffers (padding lanes too) and
  // on ranges [begin, end) of whole blocks given as advanced pointers, as
  // threads over blocks of patterns call the kernel: the range's values are
  // those of the whole call.
  const kernelCase kc{20, 203, "tii", true, 150};
  std::mt19937_64 gen(8);
  const caseData cd = makeCase(kc, gen);
  const std::size_t size = pruningKernel::bufferSize(kc.patterns, kc.n);
  const std::size_t padded = pruningKernel::paddedPatterns(kc.patterns);
  std::vector<double> first;
  std::vector<int> firstScale;
  onEveryBuild([&](const std::string& build) {
    std::vector<double> parent(size, -7.0);
    std::vector<int> scale(padded, 99);
    EXPECT_TRUE(pruningKernel::updatePartials(kc.n, kc.patterns, cd.sons.data(), 3, true, parent.data(), scale.data()));
    if (first.empty()) {
      first = parent;
      firstScale = scale;
    }
    EXPECT_EQ(scale, firstScale) << build;
    for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(parent[i], first[i]) << build << " value " << i;
    for (const auto& [begin, end] :
         std::vector<std::pair<int, int>>{{0, 8}, {8, 56}, {48, 203}, {200, 203}, {96, 144}}) {
      std::vector<pruningKernel::son> sons = cd.sons;
      for (pruningKernel::son& sn : sons) {
        if (sn.partials != nullptr) {
          sn.partials += offset(begin, 0, kc.n);
          sn.scale += begin;
        } else {
          sn.tipCodes += begin;
        }
      }
      std::vector<double> rangeValues(pruningKernel::bufferSize(end - begin, kc.n), -7.0);
      std::vector<int> rangeScale(pruningKernel::paddedPatterns(end - begin), 99);
      const bool zero =
          pruningKernel::updatePartials(kc.n, end - begin, sons.data(), 3, true, rangeValues.data(), rangeScale.data());
      EXPECT_EQ(zero, begin <= kc.zeroAt && kc.zeroAt < end) << build << " " << begin;
      for (int p = begin; p < end; ++p) {
        EXPECT_EQ(rangeScale[static_cast<std::size_t>(p - begin)], firstScale[static_cast<std::size_t>(p)]);
        for (int c = 0; c < kc.n; ++c)
          ASSERT_EQ(rangeValues[offset(p - begin, c, kc.n)], first[offset(p, c, kc.n)]) << build << " pattern " << p;
      }
    }
  });
}

TEST(pruningKernelTest, TheWidestRunnableBuildIsChosenAndEveryNameRoundTrips) {
  const std::vector<pruningKernel::instructionSet> sets = runnableSets();
  if (std::getenv("VANTREL_KERNEL") == nullptr) {
    EXPECT_EQ(pruningKernel::activeInstructionSet(), sets.back());
  }
  for (const pruningKernel::instructionSet set : sets)
    EXPECT_EQ(pruningKernel::parseInstructionSet(pruningKernel::name(set), "test"), set);
  EXPECT_TRUE(pruningKernel::supported(pruningKernel::instructionSet::sse2));
}

TEST(pruningKernelTest, AnUnknownOrUnrunnableBuildStopsWithItsName) {
  vantrelTest::expectStop(
      [] { (void)pruningKernel::parseInstructionSet("avx", "the environment variable VANTREL_KERNEL"); }, 1,
      ::testing::StrEq("\nthe environment variable VANTREL_KERNEL names no kernel: \"avx\" (sse2, avx2 or "
                       "avx512)\n"));
  for (const auto set : {pruningKernel::instructionSet::avx2, pruningKernel::instructionSet::avx512}) {
    if (pruningKernel::supported(set)) continue;
    const std::string expected = std::string("\nVANTREL_KERNEL asks for the ") + pruningKernel::name(set) +
                                 " kernel, which this processor cannot run\n";
    vantrelTest::expectStop(
        [set] { (void)pruningKernel::parseInstructionSet(pruningKernel::name(set), "VANTREL_KERNEL"); }, 1,
        ::testing::StrEq(expected));
  }
}

TEST(pruningKernelTest, AlignedBuffersStartOnTheirBoundary) {
  for (const std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{160}, std::size_t{100003}}) {
    pruningKernel::alignedBuffer b(size);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.data()) % pruningKernel::bufferAlignment, 0u) << size;
    EXPECT_EQ(b.size(), size);
    b.data()[size - 1] = 1.0;
  }
  pruningKernel::alignedBuffer empty;
  EXPECT_EQ(empty.data(), nullptr);
  empty.resize(0);
  EXPECT_EQ(empty.size(), 0u);
}

// Single-precision storage: every value comes back within half a float's
// last place of its pattern's exponent, at most 2^-24 of the pattern's
// largest, zero patterns as zeros with exponent 0; values
// scaled down to 2^-300 keep their precision through the exponent; the
// values are rounded in place to exactly what loading gives back, and a
// second store changes nothing.
TEST(pruningKernelTest, SinglePrecisionStorageRoundsEachPatternToItsOwnExponent) {
  const int n = 20;
  const int patterns = 21;  // three lane blocks, the last one partly padding
  std::mt19937_64 gen(5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const std::size_t size = pruningKernel::bufferSize(patterns, n);
  std::vector<double> original(size);
  for (int p = 0; p < patterns; ++p) {
    const double magnitude = p == 3 ? 0.0 : std::ldexp(1.0, -(p * 15));  // 1 down to 2^-300
    for (int c = 0; c < n; ++c) original[pruningKernel::offset(p, c, n)] = magnitude * unit(gen);
  }
  std::vector<double> values = original;
  std::vector<float> stored(size);
  std::vector<std::int16_t> exponents(pruningKernel::paddedPatterns(patterns));
  pruningKernel::storeSingle(n, patterns, values.data(), stored.data(), exponents.data());
  std::vector<double> loaded(size);
  pruningKernel::loadSingle(n, patterns, stored.data(), exponents.data(), loaded.data());
  EXPECT_EQ(values, loaded);
  for (int p = 0; p < patterns; ++p) {
    double largest = 0.0;
    for (int c = 0; c < n; ++c) largest = std::max(largest, original[pruningKernel::offset(p, c, n)]);
    if (largest == 0.0) {
      EXPECT_EQ(exponents[static_cast<std::size_t>(p)], 0) << p;
    }
    for (int c = 0; c < n; ++c) {
      const std::size_t i = pruningKernel::offset(p, c, n);
      EXPECT_LE(std::fabs(loaded[i] - original[i]), std::ldexp(largest, -24)) << p << ' ' << c;
    }
  }
  std::vector<double> again = values;
  pruningKernel::storeSingle(n, patterns, again.data(), nullptr, nullptr);
  EXPECT_EQ(again, values);
  // Every build stores and loads the same bits.
  onEveryBuild([&](const std::string& build) {
    std::vector<double> v = original;
    std::vector<float> f(size);
    std::vector<std::int16_t> e(exponents.size());
    pruningKernel::storeSingle(n, patterns, v.data(), f.data(), e.data());
    std::vector<double> back(size);
    pruningKernel::loadSingle(n, patterns, f.data(), e.data(), back.data());
    EXPECT_TRUE(f == stored && e == exponents && v == values && back == loaded) << build;
  });
}
