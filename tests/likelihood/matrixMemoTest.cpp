#include "likelihood/matrixMemo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(matrixMemoTest, EntriesAreFoundKeptAndEvicted) {
  matrixMemo memo;
  memo.beginEvaluation(11);
  // Many lengths in one evaluation: the table grows and every entry keeps
  // its storage and its contents; -0.0 and 0.0 are different lengths.
  std::vector<double> lengths = {0.0, -0.0, 1e-300, 2.0};
  for (int i = 0; i < 1000; ++i) lengths.push_back(0.001 * i + 1e-9);
  std::vector<double*> stored;
  for (const double t : lengths) {
    bool fresh = false;
    double* m = memo.entry(t, 4, fresh);
    ASSERT_TRUE(fresh) << t;
    m[0] = t;
    m[3] = static_cast<double>(stored.size());
    stored.push_back(m);
  }
  EXPECT_EQ(memo.size(), lengths.size());
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    bool fresh = true;
    EXPECT_EQ(memo.entry(lengths[i], 4, fresh), stored[i]);
    EXPECT_FALSE(fresh);
    EXPECT_EQ(stored[i][3], static_cast<double>(i));
  }
  // held() finds what entry() made, and adds nothing for a length the memo
  // lacks (-0.0 is not 0.0).
  EXPECT_EQ(memo.held(lengths[2]), stored[2]);
  EXPECT_EQ(memo.held(3.5), nullptr);
  EXPECT_EQ(memo.held(-1e-300), nullptr);
  EXPECT_EQ(memo.size(), lengths.size());
  memo.endEvaluation();
  // Evaluations 2 .. 16 use the first length only. Eviction comes at the
  // end of the 8th and the 16th: at the 8th the others were used 7
  // evaluations before and stay, at the 16th they leave.
  for (unsigned long e = 2; e <= 2 * matrixMemo::kept; ++e) {
    memo.beginEvaluation(11);
    bool fresh = true;
    EXPECT_EQ(memo.entry(lengths[0], 4, fresh), stored[0]);
    EXPECT_FALSE(fresh);
    memo.endEvaluation();
    EXPECT_EQ(memo.size(), e < 2 * matrixMemo::kept ? lengths.size() : 1u) << e;
  }
  memo.beginEvaluation(11);
  bool fresh = false;
  EXPECT_EQ(memo.entry(lengths[0], 4, fresh)[0], 0.0);
  EXPECT_FALSE(fresh);
  (void)memo.entry(lengths[7], 4, fresh);
  EXPECT_TRUE(fresh);
  memo.endEvaluation();
  // Another provider: nothing is found.
  memo.beginEvaluation(12);
  EXPECT_EQ(memo.size(), 0u);
  (void)memo.entry(lengths[0], 4, fresh);
  EXPECT_TRUE(fresh);
}

// Evaluations of 10 matrices each, every one with new lengths (as proposals
// of the tree length make): past limitSets x 10 entries, those not used in
// the last two evaluations leave at once, so the memo never holds more than
// a fourth evaluation's worth; the kept state's, used every other time, stay.
TEST(matrixMemoTest, EvaluationsThatChangeEveryLengthAreBounded) {
  matrixMemo memo;
  constexpr std::size_t perEvaluation = 10;
  const auto lengthOf = [](int evaluation, std::size_t i) { return 1.0 + evaluation + 0.01 * static_cast<double>(i); };
  std::size_t most = 0;
  for (int e = 0; e < 40; ++e) {
    memo.beginEvaluation(5, perEvaluation);
    // Even evaluations return to the kept state (evaluation 0's lengths).
    const int lengths = e % 2 == 0 ? 0 : e;
    for (std::size_t i = 0; i < perEvaluation; ++i) {
      bool fresh = false;
      double* m = memo.entry(lengthOf(lengths, i), 1, fresh);
      if (fresh) m[0] = lengthOf(lengths, i);
      EXPECT_EQ(m[0], lengthOf(lengths, i));
      EXPECT_EQ(fresh, e == lengths) << e;  // the kept state's are found again
    }
    memo.endEvaluation();
    most = std::max(most, memo.size());
  }
  EXPECT_LE(most, (matrixMemo::limitSets + 1) * perEvaluation);
  EXPECT_GE(most, matrixMemo::limitSets * perEvaluation);
}
