#include "estimators/likeDist.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "estimators/distanceTable.h"
#include "estimatorsFixtures.h"
#include "testSupport.h"

using namespace estimatorsFixtures;

namespace {

// Forwards to the amino-acid Jukes-Cantor model and records the smallest
// branch length it is asked about (shared by every clone).
class recordingAccelerator : public pijAccelerator {
public:
  explicit recordingAccelerator(double* smallest) : _smallest(smallest) {}
  recordingAccelerator* clone() const override { return new recordingAccelerator(*this); }
  double Pij_t(int i, int j, double t) const override { return note(t), _model.Pij_t(i, j, t); }
  double freq(int i) const override { return _model.freq(i); }
  double dPij_dt(int i, int j, double t) const override { return note(t), _model.dPij_dt(i, j, t); }
  double d2Pij_dt2(int i, int j, double t) const override { return note(t), _model.d2Pij_dt2(i, j, t); }
  const replacementModel* getReplacementModel() const override { return &_model; }
  int alphabetSize() const override { return 20; }

private:
  void note(double t) const { *_smallest = std::min(*_smallest, t); }
  aaJC _model;
  double* _smallest;
};

sequence aminoSequence(const std::string& text, int id = 0) {
  return sequence(text, "S" + std::to_string(id), "", id, aminoAlphabet());
}

// Two sequences of the given length that differ at the first `differences`
// positions, with every amino acid used in turn.
std::pair<sequence, sequence> pairWithDifferences(int length, int differences) {
  const std::string states = "ARNDCQEGHILKMFPSTWYV";
  std::string a, b;
  for (int pos = 0; pos < length; ++pos) {
    const char c = states[static_cast<std::size_t>(pos % 20)];
    a += c;
    b += (pos < differences) ? states[static_cast<std::size_t>((pos + 7) % 20)] : c;
  }
  return {aminoSequence(a, 0), aminoSequence(b, 1)};
}

// Jukes-Cantor log-likelihood of a pair with `same` identical and `diff`
// different positions at distance d, one rate category.
double jcPairLogL(int same, int diff, double d) {
  return same * std::log(0.05 * jcP(20, true, d)) + diff * std::log(0.05 * jcP(20, false, d));
}

}  // namespace

TEST(likeDistTest, ObjectiveAndDerivativeMatchJukesCantorClosedForm) {
  // Positions 0-9: both states (two differences); 10-14: only s1 is a state;
  // 15-19: only s2 is a state; 20: neither. B, Z, X, ?, "." and the gap are
  // not states.
  const sequence s1 = aminoSequence("ARNDCQEGHI" "LKMFP" "BZX.-" "X");
  const sequence s2 = aminoSequence("ARNDAQEGYI" "XB.-Z" "LKMFP" "?", 1);
  const stochasticProcess sp = aaJCProcess(0.7, 4);
  const C_evalLikeDistDirect f(sp, s1, s2, nullptr);
  const C_evalLikeDistDirect_d df(sp, s1, s2, nullptr);
  for (const double d : {0.0, 0.25, 1.3, 3.0}) {
    double logL = 10 * std::log(0.05);  // one-state positions: log(freq * sum of category probabilities)
    double dLogL = 0.0;
    for (int pos = 0; pos < 10; ++pos) {
      const bool same = s1[pos] == s2[pos];
      double sum = 0.0, dSum = 0.0;
      for (int k = 0; k < 4; ++k) {
        const double r = sp.rates(k);
        const double e = std::exp(-r * d * 20.0 / 19.0);
        double p = jcP(20, same, r * d);
        if (p == 0.0) p = 1e-9;  // a zero probability (different states at distance 0) is taken as 1e-9
        sum += 0.05 * p * 0.25;
        dSum += 0.05 * 0.25 * r * (same ? -e : e / 19.0);
      }
      logL += std::log(sum);
      dLogL += dSum / sum;
    }
    EXPECT_NEAR(f(d), -logL, 1e-12 * std::fabs(logL)) << "d = " << d;
    EXPECT_NEAR(df(d), -dLogL, 1e-12 * std::fabs(dLogL)) << "d = " << d;
  }
}

TEST(likeDistTest, DistanceIsTheJukesCantorEstimateAndScoreItsLogLikelihood) {
  const stochasticProcess sp = aaJCProcess(1.0, 1);
  const likeDist ld(20, sp, 0.01, 2.0);
  for (const int differences : {5, 30, 60}) {
    const auto [s1, s2] = pairWithDifferences(100, differences);
    const double p = differences / 100.0;
    const double expected = -0.95 * std::log(1.0 - p / 0.95);
    double score = 0.0;
    const double d = ld.giveDistance(s1, s2, nullptr, &score);
    EXPECT_NEAR(d, expected, 0.01 * expected) << differences << " differences";
    EXPECT_NEAR(score, jcPairLogL(100 - differences, differences, d), 1e-10) << differences << " differences";
    EXPECT_LT(score, 0.0);
    EXPECT_LE(score, jcPairLogL(100 - differences, differences, expected) + 1e-10);
    EXPECT_GT(score, jcPairLogL(100 - differences, differences, expected) - 1e-3);
  }
}

TEST(likeDistTest, IdenticalSequencesGiveZeroWithoutNegativeTrials) {
  double smallest = std::numeric_limits<double>::max();
  const gammaDistribution distribution(0.5, 4);
  const recordingAccelerator accelerator(&smallest);
  const stochasticProcess sp(&distribution, &accelerator);
  const auto [s1, s2] = pairWithDifferences(60, 0);
  const double d = likeDist(20, sp, 0.01, 2.0).giveDistance(s1, s2, nullptr, nullptr);
  EXPECT_GE(d, 0.0);
  EXPECT_LT(d, 1e-3);
  EXPECT_GE(smallest, 0.0);
}

TEST(likeDistTest, SequencesDifferingEverywhereReachTheUpperEnd) {
  const stochasticProcess sp = jttProcess(1.0, 4);
  const auto [s1, s2] = pairWithDifferences(80, 80);
  const double d = likeDist(20, sp, 0.01, 2.0).giveDistance(s1, s2, nullptr, nullptr);
  EXPECT_LE(d, 2.0);
  EXPECT_GT(d, 1.95);
}

TEST(likeDistTest, WeightsActAsPositionCounts) {
  const sequenceContainer1G sc = readReferenceAlignment("sim12_wag.phy");
  const stochasticProcess sp = jttProcess(1.0, 4);
  const likeDist ld(20, sp, 0.01, 2.0);
  const sequence& s1 = sc[0];
  const sequence& s2 = sc[3];
  double score = 0.0;
  const double unweighted = ld.giveDistance(s1, s2, nullptr, &score);

  const Vdouble ones(static_cast<std::size_t>(s1.seqLen()), 1.0);
  double onesScore = 0.0;
  EXPECT_EQ(ld.giveDistance(s1, s2, &ones, &onesScore), unweighted);
  EXPECT_EQ(onesScore, score);

  // Weights 0, 1 and 2 by position give the alignment in which each position
  // appears that many times.
  Vdouble counts;
  Vint codes1, codes2;
  for (int pos = 0; pos < s1.seqLen(); ++pos) {
    const int count = pos % 3;
    counts.push_back(count);
    for (int c = 0; c < count; ++c) {
      codes1.push_back(s1[pos]);
      codes2.push_back(s2[pos]);
    }
  }
  const sequence e1(codes1, "a", "", 0, aminoAlphabet());
  const sequence e2(codes2, "b", "", 1, aminoAlphabet());
  double weightedScore = 0.0, expandedScore = 0.0;
  const double weighted = ld.giveDistance(s1, s2, &counts, &weightedScore);
  EXPECT_NEAR(weighted, ld.giveDistance(e1, e2, nullptr, &expandedScore), 1e-9);
  EXPECT_NEAR(weightedScore, expandedScore, 1e-8);
  EXPECT_GT(std::fabs(weighted - unweighted), 1e-3);
}

// Ambiguity codes, the unknown code, "." and the gap are not model states:
// they count as missing, so a position where one sequence has one adds a
// constant to the log-likelihood and leaves the distance unchanged.
TEST(likeDistTest, CodesThatAreNotStatesCountAsMissing) {
  struct Case {
    const char* name;
    const alphabet* alph;
    stochasticProcess sp;
    std::string s1, s2;          // with non-state codes
    std::string kept1, kept2;    // the positions where both are states
    double freqOfLoneStates;     // product of the frequencies of the lone states
  };
  const std::vector<Case> cases = {
      {"amino", aminoAlphabet(), jttProcess(1.0, 4), "ARNDCQEGHILKBZ.X-A", "ARQDCQKGHIMKAA?R-.", "ARNDCQEGHILK",
       "ARQDCQKGHIMK", 0.0},
      {"nucleotide", nucleotideAlphabet(), nucJCProcess(0.5, 4), "ACGTACGTAANRY.-?", "ACCTACGAAGACG?-T",
       "ACGTACGTAA", "ACCTACGAAG", std::pow(0.25, 4)},
  };
  for (const Case& c : cases) {
    const sequence s1(c.s1, "a", "", 0, c.alph), s2(c.s2, "b", "", 1, c.alph);
    const sequence k1(c.kept1, "a", "", 0, c.alph), k2(c.kept2, "b", "", 1, c.alph);
    const likeDist ld(c.alph->size(), c.sp, 0.01, 2.0);
    double score = 0.0, keptScore = 0.0;
    EXPECT_NEAR(ld.giveDistance(s1, s2, nullptr, &score), ld.giveDistance(k1, k2, nullptr, &keptScore), 1e-9)
        << c.name;
    double constant = 0.0;  // sum of log freq(c) over the positions with one state
    for (int pos = 0; pos < s1.seqLen(); ++pos) {
      const bool a = s1[pos] >= 0 && s1[pos] < c.alph->size();
      const bool b = s2[pos] >= 0 && s2[pos] < c.alph->size();
      if (a != b) constant += std::log(c.sp.freq(a ? s1[pos] : s2[pos]));
    }
    if (c.freqOfLoneStates > 0.0) {
      EXPECT_NEAR(constant, std::log(c.freqOfLoneStates), 1e-12) << c.name;
    }
    EXPECT_NEAR(score, keptScore + constant, 1e-8) << c.name;
  }
}

// Pairwise ML distances of sim12_wag under JTT without rate variation and
// under the study's model, JTT with four gamma categories of shape 1, against
// the ML distances of IQ-TREE (JTT and JTT+G4{1}, seven decimals). With a
// tight tolerance the distances agree to the printed precision; with the
// study's tolerance of 0.01 they lie within that relative tolerance.
TEST(likeDistTest, DistanceTablesAgreeWithIqtree) {
  struct Case {
    int categories;
    const char* file;
    double tolerance;
    double allowedRelativeError;
  };
  const std::vector<Case> cases = {{1, "sim12_jtt_iqtree.mldist", 1e-9, 1e-5},
                                   {4, "sim12_jtt_g4_iqtree.mldist", 1e-9, 1e-4},
                                   {4, "sim12_jtt_g4_iqtree.mldist", 0.01, 0.01}};
  const sequenceContainer1G sc = readReferenceAlignment("sim12_wag.phy");
  for (const Case& c : cases) {
    const stochasticProcess sp = jttProcess(1.0, c.categories);
    const likeDist ld(20, sp, c.tolerance, 2.0);
    VVdouble table;
    std::vector<std::string> names;
    giveDistanceTable(&ld, sc, table, names, nullptr);
    const distanceTableFile ref = readDistanceTable(vantrelTest::dataPath(std::string("estimators/") + c.file), false);
    ASSERT_EQ(names, ref.names);
    for (std::size_t i = 0; i < names.size(); ++i) {
      for (std::size_t j = i + 1; j < names.size(); ++j) {
        EXPECT_NEAR(table[i][j], ref.distances[i][j], 1e-6 + c.allowedRelativeError * ref.distances[i][j])
            << c.file << " tolerance " << c.tolerance << ": " << names[i] << " " << names[j];
      }
    }
  }
}
