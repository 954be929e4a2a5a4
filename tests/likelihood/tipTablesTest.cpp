#include "likelihood/tipTables.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "likelihood/computePijComponent.h"
#include "likelihood/pruningKernel.h"
#include "likelihoodFixtures.h"

using namespace likelihoodFixtures;

namespace {

// Three protein sequences of unit codes, the ambiguity codes B and Z, and
// the unknown code (gaps turned into it).
sequenceContainer1G smallAlignment() {
  sequenceContainer1G sc;
  const char* rows[] = {"ACDEFGHIKLBZ-?", "ACDWYVBBKL--MN", "PQRSTVWYAACCZZ"};
  for (int i = 0; i < 3; ++i) sc.add(sequence(rows[i], "s" + std::to_string(i), "", i, aminoAlphabet()));
  sc.changeGapsToMissingData();
  return sc;
}

// The matrix of length t of the program's JTT process, and its key.
std::vector<double> matrixOf(const stochasticProcess& sp, double t) {
  std::vector<double> freq(20), m(400);
  for (int i = 0; i < 20; ++i) freq[static_cast<std::size_t>(i)] = sp.freq(i);
  fillReversiblePij(sp, freq.data(), 20, t, m.data());
  return m;
}

tipTables::matrixKey keyOf(const stochasticProcess& sp, double t) {
  tipTables::matrixKey key;
  key.provider = sp.getPijAccelerator()->identity();
  std::memcpy(&key.lengthBits, &t, sizeof t);
  return key;
}

// pruningKernel::tipSums over every code the sequence uses: what a table
// must hold for those codes, by rows (code by code, n states each) or, with
// columnStride > 0, by columns (state by state, columnStride codes each).
void expectTipSums(const tipTables& tips, int seqId, int patterns, const double* matrix, const double* relations,
                   const double* table, int n, std::size_t columnStride) {
  const std::size_t ns = static_cast<std::size_t>(n);
  const int* codes = tips.codes(seqId);
  const std::set<int> usedSet(codes, codes + pruningKernel::paddedPatterns(patterns));
  const std::vector<int> used(usedSet.begin(), usedSet.end());
  std::vector<double> expected(static_cast<std::size_t>(*usedSet.rbegin() + 1) * ns, 0.0);
  pruningKernel::tipSums(n, matrix, relations, used.data(), static_cast<int>(used.size()), expected.data());
  for (const int code : used) {
    for (std::size_t c = 0; c < ns; ++c) {
      const std::size_t at = static_cast<std::size_t>(code) * ns + c;
      const std::size_t held = columnStride > 0 ? c * columnStride + static_cast<std::size_t>(code) : at;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(table[held]), std::bit_cast<std::uint64_t>(expected[at]))
          << "sequence " << seqId << " code " << code << " state " << c;
    }
  }
}

void expectKernelSums(const tipTables& tips, int seqId, int patterns, const double* matrix, const double* relations,
                      const double* table, int n = 20) {
  expectTipSums(tips, seqId, patterns, matrix, relations, table, n, 0);
}

// The same for a table by columns.
void expectKernelColumns(const tipTables& tips, int seqId, int patterns, const double* matrix, const double* relations,
                         const double* columns) {
  expectTipSums(tips, seqId, patterns, matrix, relations, columns, 20,
                pruningKernel::tipColumnStride(tips.codeCount()));
}

}  // namespace

TEST(tipTablesTest, TablesAreTheKernelSumsAndAreKeptForTheSameLeafCategoryAndKey) {
  const sequenceContainer1G sc = smallAlignment();
  const sitePatterns patterns(sc);
  const stochasticProcess sp = makeProcess("jones", 1.0, 4);
  tipTables tips(sc, patterns);
  tips.setStates(20);
  for (int s = 0; s < 3; ++s) tips.useSequence(s);
  // The relations of the codes in the tables' own numbering: the leaf
  // partials of a sequence hold them pattern by pattern.
  std::vector<double> relations;
  for (int s = 0; s < 3; ++s) {
    const double* partials = tips.leafPartials(s);
    const int* codes = tips.codes(s);
    for (int p = 0; p < patterns.patternCount(); ++p) {
      const std::size_t code = static_cast<std::size_t>(codes[p]);
      if (relations.size() < (code + 1) * 20) relations.resize((code + 1) * 20, 0.0);
      for (int c = 0; c < 20; ++c)
        relations[code * 20 + static_cast<std::size_t>(c)] = partials[pruningKernel::offset(p, c, 20)];
    }
  }
  const std::vector<double> shortBranch = matrixOf(sp, 1e-7);
  const std::vector<double> longBranch = matrixOf(sp, 0.83);
  const tipTables::matrixKey shortKey = keyOf(sp, 1e-7);
  const tipTables::matrixKey longKey = keyOf(sp, 0.83);

  for (int s = 0; s < 3; ++s)
    expectKernelSums(tips, s, patterns.patternCount(), shortBranch.data(), relations.data(),
                     tips.table(s, 0, s, shortKey, shortBranch.data()));
  const std::uint64_t made = tips.tablesMade();
  EXPECT_EQ(made, 3u);
  // The same leaf, category and key: the kept table, whatever matrix is
  // passed (the key alone decides).
  const double* kept = tips.table(1, 0, 1, shortKey, longBranch.data());
  EXPECT_EQ(tips.tablesMade(), made);
  expectKernelSums(tips, 1, patterns.patternCount(), shortBranch.data(), relations.data(), kept);
  // Another category, another length, another sequence under the node, or
  // another provider: a new table.
  expectKernelSums(tips, 1, patterns.patternCount(), longBranch.data(), relations.data(),
                   tips.table(1, 3, 1, longKey, longBranch.data()));
  expectKernelSums(tips, 1, patterns.patternCount(), longBranch.data(), relations.data(),
                   tips.table(1, 0, 1, longKey, longBranch.data()));
  expectKernelSums(tips, 2, patterns.patternCount(), longBranch.data(), relations.data(),
                   tips.table(1, 0, 2, longKey, longBranch.data()));
  tipTables::matrixKey otherProvider = longKey;
  otherProvider.provider ^= 1;
  (void)tips.table(1, 0, 2, otherProvider, longBranch.data());
  EXPECT_EQ(tips.tablesMade(), made + 4);
  // The last two of node 1, category 0 are kept (sequence 2 at longKey and
  // at otherProvider): the first comes back as it was, a third takes the
  // place of the one used longer ago.
  expectKernelSums(tips, 2, patterns.patternCount(), longBranch.data(), relations.data(),
                   tips.table(1, 0, 2, longKey, shortBranch.data()));
  EXPECT_EQ(tips.tablesMade(), made + 4);
  (void)tips.table(1, 0, 2, shortKey, shortBranch.data());
  (void)tips.table(1, 0, 2, longKey, shortBranch.data());
  (void)tips.table(1, 0, 2, otherProvider, longBranch.data());
  EXPECT_EQ(tips.tablesMade(), made + 6);
  // Another number of states forgets every kept table.
  tips.setStates(4);
  tips.setStates(20);
  for (int s = 0; s < 3; ++s) tips.useSequence(s);
  expectKernelSums(tips, 0, patterns.patternCount(), shortBranch.data(), relations.data(),
                   tips.table(0, 0, 0, shortKey, shortBranch.data()));
  EXPECT_EQ(tips.tablesMade(), made + 7);
  // By columns (unit codes, ambiguity codes and the unknown code among
  // them): the same sums, kept apart from the tables by rows of the same
  // key, with and without a key.
  ASSERT_TRUE(tips.columnsPossible());
  for (int s = 0; s < 3; ++s) {
    expectKernelColumns(tips, s, patterns.patternCount(), longBranch.data(), relations.data(),
                        tips.columnTable(s, 1, s, longKey, longBranch.data()));
    expectKernelColumns(tips, s, patterns.patternCount(), shortBranch.data(), relations.data(),
                        tips.columnTable(s, 2, s, tipTables::matrixKey{}, shortBranch.data()));
  }
  EXPECT_EQ(tips.tablesMade(), made + 13);
  (void)tips.columnTable(0, 0, 0, shortKey, shortBranch.data());
  EXPECT_EQ(tips.tablesMade(), made + 14);
  expectKernelColumns(tips, 2, patterns.patternCount(), longBranch.data(), relations.data(),
                      tips.columnTable(2, 1, 2, longKey, shortBranch.data()));
  expectKernelSums(tips, 0, patterns.patternCount(), shortBranch.data(), relations.data(),
                   tips.table(0, 0, 0, shortKey, shortBranch.data()));
  EXPECT_EQ(tips.tablesMade(), made + 14);
}

TEST(tipTablesTest, TablesWithoutKeyAreMadeEveryTimeAndOnePerNode) {
  // The two tip sons of one node are read together: their tables, made
  // without a key, must not share storage.
  const sequenceContainer1G sc = smallAlignment();
  const sitePatterns patterns(sc);
  const stochasticProcess sp = makeProcess("jones", 1.0, 4);
  tipTables tips(sc, patterns);
  tips.setStates(20);
  for (int s = 0; s < 3; ++s) tips.useSequence(s);
  const std::vector<double> a = matrixOf(sp, 0.1);
  const std::vector<double> b = matrixOf(sp, 0.2);
  const tipTables::matrixKey none;
  const double* first = tips.table(0, 0, 0, none, a.data());
  const std::vector<double> firstCopy(first, first + 20 * 20);
  const double* second = tips.table(1, 0, 1, none, b.data());
  EXPECT_NE(first, second);
  EXPECT_EQ(std::vector<double>(first, first + 20 * 20), firstCopy);
  (void)tips.table(0, 0, 0, none, a.data());
  EXPECT_EQ(tips.tablesMade(), 3u);
}

TEST(tipTablesTest, TablesOfThreeStatesAreTheKernelSums) {
  // Three states of the amino-acid codes (A, R, N and the codes built from
  // them): codes of one state and codes of several among the first three.
  const sequenceContainer1G sc = smallAlignment();
  const sitePatterns patterns(sc);
  tipTables tips(sc, patterns);
  tips.setStates(3);
  for (int s = 0; s < 3; ++s) tips.useSequence(s);
  std::vector<double> relations;
  for (int s = 0; s < 3; ++s) {
    const double* partials = tips.leafPartials(s);
    const int* codes = tips.codes(s);
    for (int p = 0; p < patterns.patternCount(); ++p) {
      const std::size_t code = static_cast<std::size_t>(codes[p]);
      if (relations.size() < (code + 1) * 3) relations.resize((code + 1) * 3, 0.0);
      for (int c = 0; c < 3; ++c)
        relations[code * 3 + static_cast<std::size_t>(c)] = partials[pruningKernel::offset(p, c, 3)];
    }
  }
  const std::vector<double> m = {0.9, 0.06, 0.04, 0.05, 0.8, 0.15, 0.01, 0.02, 0.97};
  for (int s = 0; s < 3; ++s)
    expectKernelSums(tips, s, patterns.patternCount(), m.data(), relations.data(),
                     tips.table(s, 0, s, tipTables::matrixKey{}, m.data()), 3);
}

TEST(tipTablesTest, ColumnsAreTheKernelSumsForEveryStrideStateCountAndOddEntries) {
  // Tables by columns of 4, 12 and 23 code indices (strides 8, 16 and 24)
  // for 3 to 20 states, from matrices whose entries include both zeros,
  // infinities (whose products with zero relations are NaN) and subnormal
  // numbers: each slot holds exactly what the kernel's sums give (0 + the
  // entry for a code of one state).
  const std::vector<std::vector<const char*>> alignments = {
      {"ACDA?", "CDAC-"},
      {"ACDEFGHIK", "LBZ?ACDEF"},
      {"ACDEFGHIKLBZ-?", "ACDWYVBBKL--MN", "PQRSTVWYAACCZZ"},
  };
  std::mt19937_64 gen(11);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  const double odd[] = {0.0, -0.0, 1e300, HUGE_VAL, -HUGE_VAL, 4.9e-324, -2.5e-310, 1.0};
  for (const auto& rows : alignments) {
    sequenceContainer1G sc;
    for (std::size_t i = 0; i < rows.size(); ++i)
      sc.add(sequence(rows[i], "s" + std::to_string(i), "", static_cast<int>(i), aminoAlphabet()));
    sc.changeGapsToMissingData();
    const sitePatterns patterns(sc);
    for (const int n : {3, 8, 11, 16, 20}) {
      SCOPED_TRACE(std::to_string(rows.size()) + " sequences, " + std::to_string(n) + " states");
      const std::size_t ns = static_cast<std::size_t>(n);
      tipTables tips(sc, patterns);
      ASSERT_TRUE(tips.columnsPossible());
      tips.setStates(n);
      std::vector<double> relations;
      for (int s = 0; s < sc.numberOfSeqs(); ++s) {
        tips.useSequence(s);
        const double* partials = tips.leafPartials(s);
        const int* codes = tips.codes(s);
        for (int p = 0; p < patterns.patternCount(); ++p) {
          const std::size_t code = static_cast<std::size_t>(codes[p]);
          if (relations.size() < (code + 1) * ns) relations.resize((code + 1) * ns, 0.0);
          for (int c = 0; c < n; ++c)
            relations[code * ns + static_cast<std::size_t>(c)] = partials[pruningKernel::offset(p, c, n)];
        }
      }
      std::vector<double> m(ns * ns);
      for (std::size_t e = 0; e < m.size(); ++e) m[e] = e % 5 == 0 ? odd[(e / 5) % 8] : uniform(gen);
      for (int s = 0; s < sc.numberOfSeqs(); ++s)
        expectTipSums(tips, s, patterns.patternCount(), m.data(), relations.data(),
                      tips.columnTable(s, 0, s, tipTables::matrixKey{}, m.data()), n,
                      pruningKernel::tipColumnStride(tips.codeCount()));
    }
  }
}
