#include "estimators/likeDistPair.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/errorMsg.h"
#include "estimators/distanceTable.h"
#include "estimators/likeDist.h"
#include "estimatorsFixtures.h"

using namespace estimatorsFixtures;

namespace {

bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// s with the characters at the positions where (pos * 7 + shift) % every is
// 0 replaced by the given code letters in turn.
sequence withMissing(const sequence& s, int every, int shift, const std::string& letters) {
  std::string text = s.toString();
  std::size_t next = 0;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if ((static_cast<int>(pos) * 7 + shift) % every == 0) text[pos] = letters[next++ % letters.size()];
  }
  return sequence(text, s.name(), "", s.id(), s.getAlphabet());
}

sequenceContainer1G withMissing(const sequenceContainer1G& sc, int every, const std::string& letters) {
  sequenceContainer1G out;
  for (const sequence& s : sc) out.add(withMissing(s, every, 3 * s.id(), letters));
  return out;
}

// Eight nucleotide sequences of 300 positions: a random root and its copies
// with each position changed with probability 0.04 * (i + 1), and gaps and
// N at random positions; std::mt19937 with seed 17.
sequenceContainer1G nucleotideAlignment() {
  std::mt19937 gen(17);
  std::uniform_int_distribution<int> base(0, 3);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const std::string bases = "ACGT";
  std::string root;
  for (int pos = 0; pos < 300; ++pos) root += bases[static_cast<std::size_t>(base(gen))];
  std::vector<std::string> texts;
  for (int i = 0; i < 8; ++i) {
    std::string s = root;
    for (char& c : s) {
      if (u(gen) < 0.04 * (i + 1)) c = bases[static_cast<std::size_t>(base(gen))];
      const double g = u(gen);
      if (g < 0.04)
        c = '-';
      else if (g < 0.06)
        c = 'N';
    }
    texts.push_back(s);
  }
  return alignmentOf(texts, nucleotideAlphabet());
}

struct alignmentCase {
  const char* name;
  sequenceContainer1G sc;
  stochasticProcess sp;
  bool weighted;
};

// Protein under JTT with the Chebyshev accelerator (gaps, X, B, the unknown
// code), under the exact Poisson model with 16 categories of shape 0.3 (rates
// up to about 6, far outside the Chebyshev interval), a pair differing
// everywhere (the distance at the bracket's end), and nucleotides with gaps
// and N; one protein case with position weights.
std::vector<alignmentCase> alignmentCases() {
  const sequenceContainer1G sim12 = readReferenceAlignment("sim12_wag.phy");
  const sequenceContainer1G stewart6 = readReferenceAlignment("stewart6.phy");
  std::vector<alignmentCase> cases;
  cases.push_back({"sim12 JTT+G4 with gaps", withMissing(sim12, 11, "-XB?"), jttProcess(1.0, 4), false});
  cases.push_back({"stewart6 JTT+G4 weighted", withMissing(stewart6, 13, "-"), jttProcess(0.5, 4), true});
  cases.push_back({"sim12 Poisson+G16", withMissing(sim12, 17, "X"), aaJCProcess(0.3, 16), false});
  cases.push_back({"saturated pair",
                   alignmentOf({"ARNDCQEGHILKMFPSTWYVARNDC", "WYVARNDCQEGHILKMFPSTWYVAR"}, aminoAlphabet()),
                   jttProcess(1.0, 4), false});
  cases.push_back({"nucleotides JC+G4", nucleotideAlignment(), nucJCProcess(0.8, 4), false});
  return cases;
}

Vdouble positionWeights(int length) {
  Vdouble w;
  for (int pos = 0; pos < length; ++pos) w.push_back(0.5 * (pos % 5));
  return w;
}

}  // namespace

// The objective and its derivative equal those of the per-position functors
// to the last bit, at distances inside and outside the Chebyshev interval of
// every category, asked in an order that makes the kept matrices change: the
// derivative at d after the objective at another distance, twice in a row.
TEST(likeDistPairTest, ObjectiveAndDerivativeHaveTheBitsOfThePerPositionFunctors) {
  const std::vector<double> distances = {1.0, 0.0, 1e-7, 0.37, 1.99, 2.0, 3.1, 5.0};
  for (const alignmentCase& c : alignmentCases()) {
    const Vdouble w = positionWeights(c.sc.seqLen());
    const Vdouble* const weights = c.weighted ? &w : nullptr;
    for (int i = 0; i < c.sc.numberOfSeqs(); ++i) {
      for (int j = i + 1; j < c.sc.numberOfSeqs(); j += 2) {
        likeDistPair pair(c.sp, c.sc[i], c.sc[j], weights);
        const C_evalLikeDistDirect f(c.sp, c.sc[i], c.sc[j], weights);
        const C_evalLikeDistDirect_d df(c.sp, c.sc[i], c.sc[j], weights);
        for (std::size_t k = 0; k < distances.size(); ++k) {
          const double d = distances[k];
          const double other = distances[(k + 3) % distances.size()];
          EXPECT_PRED2(sameBits, pair.minusLogL(d), f(d)) << c.name << " " << i << "-" << j << " d " << d;
          EXPECT_PRED2(sameBits, pair.minusDLogL(d), df(d)) << c.name << " " << i << "-" << j << " d " << d;
          EXPECT_PRED2(sameBits, pair.minusDLogL(other), df(other)) << c.name << " d " << other;
          EXPECT_PRED2(sameBits, pair.minusDLogL(d), df(d)) << c.name << " d " << d;
          EXPECT_PRED2(sameBits, pair.minusLogL(other), f(other)) << c.name << " d " << other;
        }
      }
    }
  }
}

TEST(likeDistPairTest, KindsCountDistinctStatePairsAndLoneStates) {
  // Positions: (A,A) twice, (A,R), (R,A), (A,-), (-,A), (R,X), (-,-), (X,?).
  const sequenceContainer1G sc = alignmentOf({"AAARA-R-X", "AARA-AX-?"}, aminoAlphabet());
  const stochasticProcess sp = jttProcess(1.0, 4);
  const likeDistPair pair(sp, sc[0], sc[1], nullptr);
  EXPECT_EQ(pair.pairKinds(), 3);     // AA, AR, RA
  EXPECT_EQ(pair.missingKinds(), 2);  // A alone, R alone
}

// The distances and scores of likeDist, and whole tables on 1, 2, 3 and 8
// threads, are those of the per-position reference to the last bit, with the
// study's settings (tolerance 0.01, at most 2) and those of vantrel-rates
// (0.0001, at most 5).
TEST(likeDistPairTest, DistancesAndTablesHaveTheBitsOfTheReference) {
  struct settings {
    double tolerance, maxDistance;
  };
  for (const settings s : {settings{0.01, 2.0}, settings{0.0001, 5.0}}) {
    for (const alignmentCase& c : alignmentCases()) {
      const Vdouble w = positionWeights(c.sc.seqLen());
      const Vdouble* const weights = c.weighted ? &w : nullptr;
      const likeDist ld(c.sp.alphabetSize(), c.sp, s.tolerance, s.maxDistance);
      VVdouble expected(static_cast<std::size_t>(c.sc.numberOfSeqs()),
                        Vdouble(static_cast<std::size_t>(c.sc.numberOfSeqs()), 0.0));
      for (int i = 0; i < c.sc.numberOfSeqs(); ++i) {
        for (int j = i + 1; j < c.sc.numberOfSeqs(); ++j) {
          double score = 0.0, referenceScore = 0.0;
          const double d = ld.giveDistance(c.sc[i], c.sc[j], weights, &score);
          const double reference = ld.giveDistanceReference(c.sc[i], c.sc[j], weights, &referenceScore);
          EXPECT_PRED2(sameBits, d, reference) << c.name << " " << i << "-" << j;
          EXPECT_PRED2(sameBits, score, referenceScore) << c.name << " " << i << "-" << j;
          expected[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = reference;
        }
      }
      if (std::string(c.name) == "saturated pair") {
        EXPECT_GT(expected[0][1], 0.95 * s.maxDistance);
      }
      for (const int threads : {1, 2, 3, 8}) {
        VVdouble table;
        std::vector<std::string> names;
        giveDistanceTable(&ld, c.sc, table, names, weights, threads);
        ASSERT_EQ(table.size(), expected.size());
        for (std::size_t i = 0; i < table.size(); ++i)
          for (std::size_t j = 0; j < table.size(); ++j)
            EXPECT_PRED2(sameBits, table[i][j], expected[i][j]) << c.name << " threads " << threads;
        EXPECT_EQ(names.size(), table.size());
      }
    }
  }
}

namespace {

// Fails on the pairs (1, j) for j >= 3 and (2, 3), naming the pair; the
// other distances are i + j.
class failingDistance : public distanceMethod {
public:
  double giveDistance(const sequence& s1, const sequence& s2, const Vdouble*, double*) const override {
    if ((s1.id() == 1 && s2.id() >= 3) || (s1.id() == 2 && s2.id() == 3))
      errorMsg::reportError("no distance for " + s1.name() + " and " + s2.name(), 3);
    return s1.id() + s2.id();
  }
};

}  // namespace

TEST(likeDistPairTest, TheErrorOfTheFirstFailingRowReachesTheCaller) {
  const sequenceContainer1G sc = alignmentOf(std::vector<std::string>(6, "ARND"), aminoAlphabet());
  const failingDistance dm;
  for (const int threads : {1, 2, 4}) {
    VVdouble table;
    std::vector<std::string> names;
    try {
      giveDistanceTable(&dm, sc, table, names, nullptr, threads);
      ADD_FAILURE() << "no error on " << threads << " threads";
    } catch (const fatalError& e) {
      EXPECT_EQ(e.text(), "\nno distance for S1 and S3\n") << threads << " threads";
      EXPECT_EQ(e.exitCode(), 3);
    }
  }
}
