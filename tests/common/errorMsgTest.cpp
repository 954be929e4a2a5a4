#include "common/errorMsg.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "testSupport.h"

using ::testing::ExitedWithCode;
using ::testing::StrEq;

TEST(errorMsgTest, SingleMessageHasLeadingEmptyLine) {
  vantrelTest::expectStop([&] { errorMsg::reportError(" something broke ", 1); }, 1, StrEq("\n something broke \n"));
}

TEST(errorMsgTest, ExitStatusIsTheOneGiven) {
  vantrelTest::expectStop([&] { errorMsg::reportError("three", 3); }, 3, StrEq("\nthree\n"));
}

TEST(errorMsgTest, ListFormPrintsEveryLineInOrderWithoutLeadingEmptyLine) {
  const std::vector<std::string> lines{"first line", "", "third line "};
  vantrelTest::expectStop([&] { errorMsg::reportError(lines, 1); }, 1, StrEq("first line\n\nthird line \n"));
}

TEST(errorMsgTest, DetailsComeBeforeTheMessage) {
  vantrelTest::expectStop([] { errorMsg::reportErrorAfter(" t = -1\n", "negative length", 1); }, 1,
                          StrEq(" t = -1\n\nnegative length\n"));
}

// What main does with a caught stop, in a process of its own: what was
// written before stays before it, the stop's text follows on standard error
// and the status is the stop's.
TEST(errorMsgDeathTest, OutputWrittenBeforeTheStopIsFlushed) {
  EXPECT_EXIT(vantrelTest::asProgram([&] {
                std::cerr << "before";
                errorMsg::reportError("after", 1);
              }),
              ExitedWithCode(1), StrEq("before\nafter\n"));
}

TEST(errorMsgDeathTest, OutputTextGoesToStandardOutput) {
  EXPECT_EXIT(vantrelTest::asProgram([] {
                std::cout << "before ";
                throw fatalError("\nstopped\n", 2, "shown\n");
              }),
              ExitedWithCode(2), StrEq("\nstopped\n"));
}

// The in-process check of a stop sees what the death test saw: standard
// error written before the stop, then the stop's text, and the status; it
// fails on a wrong status or text, on a body that returns and on a body that
// throws anything else.
TEST(expectStopTest, SeesWhatTheProgramWritesAndEndsWith) {
  const std::optional<vantrelTest::programStop> stop = vantrelTest::stopOf([] {
    std::cerr << "warned ";
    std::fputs("by C, ", stderr);
    throw fatalError("\nstopped\n", 2, "shown\n");
  });
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->status, 2);
  EXPECT_EQ(stop->err, "warned by C, \nstopped\n");
  EXPECT_EQ(stop->out, "shown\n");
  vantrelTest::expectStop([] { errorMsg::reportError("three", 3); }, 3, "\nthree\n");
  vantrelTest::expectStop([] { errorMsg::reportError("a longer text", 1); }, 1, ::testing::HasSubstr("longer"));
}

TEST(expectStopTest, FailsOnAWrongStatusTextOrEnd) {
  struct stat before {};
  ASSERT_EQ(::fstat(2, &before), 0);
  EXPECT_NONFATAL_FAILURE(vantrelTest::expectStop([] { errorMsg::reportError("three", 3); }, 1, "\nthree\n"),
                          "with status 3 instead of 1");
  EXPECT_NONFATAL_FAILURE(vantrelTest::expectStop([] { errorMsg::reportError("three", 3); }, 3, "\nthree"),
                          "standard error of the stop");
  EXPECT_NONFATAL_FAILURE(vantrelTest::expectStop(
                              [] {
                                std::cerr << "extra";
                                errorMsg::reportError("three", 3);
                              },
                              3, "\nthree\n"),
                          "extra\\nthree");
  EXPECT_NONFATAL_FAILURE(vantrelTest::expectStop([] {}, 0, ""), "the body returned instead of stopping");
  EXPECT_NONFATAL_FAILURE(vantrelTest::expectStop([] {}, 0, "", "in case seven"), "in case seven");
  EXPECT_NONFATAL_FAILURE(vantrelTest::expectStop([] { errorMsg::reportError("three", 3); }, 3, "", "in case eight"),
                          "in case eight");
  EXPECT_NONFATAL_FAILURE(vantrelTest::expectStop([] { throw std::runtime_error("other"); }, 1, ""),
                          "not a stop of the program: other");
  EXPECT_NONFATAL_FAILURE(vantrelTest::expectStop([] { throw 7; }, 1, ""), "not a stop of the program");
  // Standard error is back in place after each.
  struct stat after {};
  ASSERT_EQ(::fstat(2, &after), 0);
  EXPECT_EQ(after.st_dev, before.st_dev);
  EXPECT_EQ(after.st_ino, before.st_ino);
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
