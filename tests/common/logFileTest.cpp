/*
 * Drives the LOG macro into a captured stream to show which statements print at the threshold of
 * 3. The fixture points the shared static myLog::_out at its own stream for each test and sets it
 * back to null afterwards; with null, stream() falls back to standard error.
 */
#include "common/logFile.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

int evaluations = 0;
int counted() {
  ++evaluations;
  return 7;
}

// Points the log at a string stream for the duration of a test.
class logFileTest : public ::testing::Test {
protected:
  void SetUp() override { myLog::_out = &captured; }
  void TearDown() override { myLog::_out = nullptr; }
  std::ostringstream captured;
};

}  // namespace

TEST_F(logFileTest, LevelIsThreeAndDefaultStreamIsStandardError) {
  EXPECT_EQ(myLog::_loglvl, 3);
  myLog::_out = nullptr;
  EXPECT_EQ(&myLog::stream(), &std::cerr);
}

TEST_F(logFileTest, StatementsAtOrBelowTheLevelPrint) {
  LOG(0, "zero ");
  LOG(1, "one " << 1);
  LOG(3, "three");
  EXPECT_EQ(captured.str(), "zero one 1three");
}

TEST_F(logFileTest, StatementsAboveTheLevelAreNotEvaluated) {
  evaluations = 0;
  LOG(5, "five " << counted());
  LOG(50, counted());
  EXPECT_EQ(evaluations, 0);
  EXPECT_EQ(captured.str(), "");
  LOG(1, counted());
  EXPECT_EQ(evaluations, 1);
  EXPECT_EQ(captured.str(), "7");
}

TEST_F(logFileTest, StatementIsOneStatementInsideIfElse) {
  bool otherBranch = false;
  // The unbraced if is deliberate: a macro expanding to an open if would capture this else and
  // leave otherBranch false.
  if (false)
    LOG(0, "never");
  else
    otherBranch = true;
  EXPECT_TRUE(otherBranch);
  EXPECT_EQ(captured.str(), "");
}
