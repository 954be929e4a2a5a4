#include "common/errorMsg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ExitedWithCode;
using ::testing::StrEq;

TEST(errorMsgDeathTest, SingleMessageHasLeadingEmptyLine) {
  EXPECT_EXIT(errorMsg::reportError(" something broke ", 1), ExitedWithCode(1), StrEq("\n something broke \n"));
}

TEST(errorMsgDeathTest, ExitStatusIsTheOneGiven) {
  EXPECT_EXIT(errorMsg::reportError("three", 3), ExitedWithCode(3), StrEq("\nthree\n"));
}

TEST(errorMsgDeathTest, ListFormPrintsEveryLineInOrderWithoutLeadingEmptyLine) {
  const std::vector<std::string> lines{"first line", "", "third line "};
  EXPECT_EXIT(errorMsg::reportError(lines, 1), ExitedWithCode(1), StrEq("first line\n\nthird line \n"));
}

TEST(errorMsgDeathTest, OutputWrittenBeforeTheStopIsFlushed) {
  EXPECT_EXIT(
      {
        std::cerr << "before";
        errorMsg::reportError("after", 1);
      },
      ExitedWithCode(1), StrEq("before\nafter\n"));
}
