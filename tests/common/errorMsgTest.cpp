/*
 * Pins down the exact text and exit status with which the program stops on an error. The reporting
 * functions throw a fatalError carrying both, so destructors run on the way out. The death tests
 * let asProgram turn that exception into a process exit and compare standard error byte for byte,
 * while the others catch it and read its fields.
 */
#include "common/errorMsg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include "testSupport.h"

using ::testing::ExitedWithCode;
using ::testing::StrEq;

TEST(errorMsgDeathTest, SingleMessageHasLeadingEmptyLine) {
  EXPECT_EXIT(vantrelTest::asProgram([&] { errorMsg::reportError(" something broke ", 1); }), ExitedWithCode(1),
              StrEq("\n something broke \n"));
}

TEST(errorMsgDeathTest, ExitStatusIsTheOneGiven) {
  EXPECT_EXIT(vantrelTest::asProgram([&] { errorMsg::reportError("three", 3); }), ExitedWithCode(3),
              StrEq("\nthree\n"));
}

TEST(errorMsgDeathTest, ListFormPrintsEveryLineInOrderWithoutLeadingEmptyLine) {
  // Each entry gets its own line feed, so the empty one shows as an empty line, and outer spaces
  // are kept.
  const std::vector<std::string> lines{"first line", "", "third line "};
  EXPECT_EXIT(vantrelTest::asProgram([&] { errorMsg::reportError(lines, 1); }), ExitedWithCode(1),
              StrEq("first line\n\nthird line \n"));
}

TEST(errorMsgDeathTest, OutputWrittenBeforeTheStopIsFlushed) {
  EXPECT_EXIT(vantrelTest::asProgram([&] {
                std::cerr << "before";
                errorMsg::reportError("after", 1);
              }),
              ExitedWithCode(1), StrEq("before\nafter\n"));
}

TEST(errorMsgDeathTest, DetailsComeBeforeTheMessageAndOutputTextGoesToStandardOutput) {
  EXPECT_EXIT(vantrelTest::asProgram([] { errorMsg::reportErrorAfter(" t = -1\n", "negative length", 1); }),
              ExitedWithCode(1), StrEq(" t = -1\n\nnegative length\n"));
  // EXPECT_EXIT matches standard error only; the exact match shows that neither "before " nor the
  // third argument, "shown\n", ends up there.
  EXPECT_EXIT(vantrelTest::asProgram([] {
                std::cout << "before ";
                throw fatalError("\nstopped\n", 2, "shown\n");
              }),
              ExitedWithCode(2), StrEq("\nstopped\n"));
}

TEST(errorMsgTest, AStopIsATypedErrorThatUnwindsToItsCaller) {
  bool unwound = false;
  try {
    // Leaving the try block by an exception destroys g before the handler runs, whereas std::exit
    // would skip the destructors of local objects.
    struct guard {
      bool& flag;
      ~guard() { flag = true; }
    } g{unwound};
    errorMsg::reportError(std::vector<std::string>{"a", "b"}, 4);
  } catch (const fatalError& stop) {
    EXPECT_EQ(stop.text(), "a\nb\n");
    EXPECT_EQ(stop.exitCode(), 4);
    EXPECT_STREQ(stop.what(), "a\nb\n");
  }
  EXPECT_TRUE(unwound);
}

// Bytes of input quoted in a message reach standard error escaped, in every
// form of the reporter; line feeds keep the message's lines.
TEST(errorMsgTest, BytesOfInputInAMessageAreEscaped) {
  static constexpr char bytes[] = "name A\0B\x1b[2J\t\xc3\xa9\\x";
  // The length is passed because of the NUL inside the array; the 1 taken off is the literal's own
  // terminator.
  const std::string raw(bytes, sizeof bytes - 1);
  const auto textOf = [](const auto& stop) {
    try {
      stop();
    } catch (const fatalError& caught) {
      return caught.text();
    }
    // Reached when nothing was thrown, so a missing stop fails the comparison with a readable
    // value.
    return std::string("no stop");
  };
  // Only the ESC byte of "\x1b[2J" is replaced, its printable rest stays, and so does the
  // backslash already in the input.
  const std::string shown = "name A\\x00B\\x1B[2J\\x09\\xC3\\xA9\\x";
  EXPECT_EQ(textOf([&] { errorMsg::reportError(raw, 1); }), "\n" + shown + "\n");
  EXPECT_EQ(textOf([&] {
              errorMsg::reportError(std::vector<std::string>{raw, "second\r"}, 1);
            }),
            shown + "\nsecond\\x0D\n");
  // Details and message are both escaped, but the line feed that ends the details is kept.
  EXPECT_EQ(textOf([&] { errorMsg::reportErrorAfter("at " + raw + "\n", "bad\x07", 1); }),
            "at " + shown + "\n\nbad\\x07\n");
}
