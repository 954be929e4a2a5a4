#include "likelihood/matrixMemo.h"

#include <gtest/gtest.h>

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
