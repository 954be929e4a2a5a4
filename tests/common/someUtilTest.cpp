/*
 * Checks the small helpers for time stamps, folders, number and text conversion, statistics,
 * tolerant comparison and line reading. Most tests are tables of inputs and exact results, with
 * the edge cases beside the ordinary ones: empty text, overflow, missing digits, DOS line ends.
 * Input that is refused either stops the program with a fixed message, caught by expectStop, or
 * comes back as a result the caller must look at, as with createDir and fromStringIterToInt.
 */
#include "common/someUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "testSupport.h"

using ::testing::MatchesRegex;
using ::testing::StrEq;

// The time is that of the run, so only the shape can be matched. ctime pads a day below 10 with a
// blank, which the first class of the day allows.
TEST(printTimeTest, WritesCtimeStampFollowedByEmptyLine) {
  std::ostringstream out;
  printTime(out);
  // "# the date is " + "Thu Nov 17 10:00:00 2005\n" + "\n"
  EXPECT_THAT(out.str(), MatchesRegex("# the date is [A-Z][a-z][a-z] [A-Z][a-z][a-z] [ 0-9][0-9] "
                                      "[0-9][0-9]:[0-9][0-9]:[0-9][0-9] [0-9]+\n\n"));
}

TEST(createDirTest, ReportsCreatedThenAlreadyExists) {
  vantrelTest::ScratchDir scratch(true);
  testing::internal::CaptureStderr();
  const createdDir first = createDir("", "out");
  const createdDir second = createDir("", "out");
  // The outcome is returned; the library itself writes nothing.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(first.path, "out");
  EXPECT_EQ(first.result, createdDir::CREATED);
  EXPECT_EQ(second.path, "out");
  EXPECT_EQ(second.result, createdDir::EXISTED);
  struct stat info {};
  ASSERT_EQ(::stat("out", &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
}

// The call with the missing parent has to come before the mkdir. The joined path is returned even
// when the result is FAILED, so a caller can name it in a message.
TEST(createDirTest, JoinsParentWithSlashAndCreatesNoMissingParent) {
  vantrelTest::ScratchDir scratch(true);
  const createdDir missing = createDir("missing", "child");
  ::mkdir("parent", 0777);
  const createdDir made = createDir("parent", "child");
  EXPECT_EQ(missing.path, "missing/child");
  EXPECT_EQ(missing.result, createdDir::FAILED);
  EXPECT_EQ(made.path, "parent/child");
  EXPECT_EQ(made.result, createdDir::CREATED);
}

// Compared exactly, so 1.5e-3 is expected as 1.5 times a rounded 1/1000, which may differ from the
// literal in the last bit. An "e" without digits counts as exponent 0 and empty text as 0. "0e999"
// must stay 0: multiplying 0 by an infinite power of ten would give NaN.
TEST(string2doubleTest, ConvertsTheAcceptedForms) {
  const struct {
    const char* text;
    double expected;
  } cases[] = {
      {"1.5e-3", 1.5 * (1.0 / 1000.0)},
      {"2e+2", 200.0},
      {"3e2", 300.0},
      {"1e", 1.0},
      {"-0.25", -0.25},
      {"", 0.0},
      {"0.100000", 0.1},
      {"12", 12.0},
      {"5e-0", 5.0},
      {"1e400", std::numeric_limits<double>::infinity()},
      {"1e-400", 0.0},
      {"0e999", 0.0},
  };
  for (const auto& c : cases) EXPECT_EQ(string2double(c.text), c.expected) << "text \"" << c.text << "\"";
}

TEST(string2doubleTest, RefusesEveryOtherCharacter) {
  for (const char* text : {"1.5E-3", "1,5", " 1", "1 ", "1\t", "nan", "0x10"}) {
    SCOPED_TRACE(std::string("text \"") + text + "\"");
    vantrelTest::expectStop([&] { string2double(text); }, 1, StrEq("\n error in function string2double \n"));
  }
}

// Scaling by ten once per unit of the exponent would never finish here; such a loop shows as a
// hang, not as a failed comparison.
TEST(string2doubleTest, HugeExponentTextEndsQuickly) {
  EXPECT_EQ(string2double("1e999999999999999999"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(string2double("1e-999999999999999999"), 0.0);
}

TEST(int2stringTest, DecimalText) {
  EXPECT_EQ(int2string(0), "0");
  EXPECT_EQ(int2string(1234), "1234");
  EXPECT_EQ(int2string(-12), "-12");
  // The smallest int has no positive counterpart, so negating it before writing the digits would
  // overflow.
  EXPECT_EQ(int2string(std::numeric_limits<int>::min()), "-2147483648");
}

// The squared deviations from 2.5 add up to 5 and are divided by n - 1 = 3, not by 4. A single
// value gives 0/0, hence NaN. Integer input must not truncate the average to 2.
TEST(statisticsTest, AverageAndSampleStandardDeviation) {
  EXPECT_DOUBLE_EQ(computeAverage(Vdouble{1, 2, 3, 4}), 2.5);
  EXPECT_NEAR(computeStd(Vdouble{1, 2, 3, 4}), std::sqrt(5.0 / 3.0), 1e-15);  // 1.29, not 1.12
  EXPECT_DOUBLE_EQ(computeAverage(Vint{1, 2, 3, 4}), 2.5);
  EXPECT_NEAR(computeStd(Vint{1, 2, 3, 4}), std::sqrt(5.0 / 3.0), 1e-15);
  EXPECT_TRUE(std::isnan(computeStd(Vdouble{2.0})));
}

TEST(DEQUALTest, StrictToleranceAndSiblings) {
  EXPECT_EQ(EPSILON, std::ldexp(1.0, -23));
  EXPECT_TRUE(DEQUAL(1.0, 1.0 + EPSILON / 2, EPSILON));
  // A difference of exactly EPSILON no longer counts as equal.
  EXPECT_FALSE(DEQUAL(0.0, EPSILON, EPSILON));
  EXPECT_TRUE(DBIG_EQUAL(2.0, 1.0, EPSILON));
  EXPECT_TRUE(DBIG_EQUAL(1.0, 1.0, EPSILON));
  EXPECT_FALSE(DBIG_EQUAL(1.0, 2.0, EPSILON));
  EXPECT_TRUE(DSMALL_EQUAL(1.0, 2.0, EPSILON));
  EXPECT_FALSE(DSMALL_EQUAL(2.0, 1.0, EPSILON));
}

// The set of characters comes first and the text second. An empty set takes nothing out, and an
// empty text passes allowCharSet since it holds no forbidden character.
TEST(charSetTest, TakeOutAllowAndFind) {
  EXPECT_EQ(takeCharOutOfString(" \t", " a b\tc "), "abc");
  EXPECT_EQ(takeCharOutOfString("", "a b"), "a b");
  EXPECT_EQ(takeCharOutOfString("ab", "abba"), "");
  EXPECT_TRUE(allowCharSet("0123456789", "2024"));
  EXPECT_TRUE(allowCharSet("abc", ""));
  EXPECT_FALSE(allowCharSet("abc", "abd"));
  EXPECT_TRUE(isCharInString("abc", 'c'));
  EXPECT_FALSE(isCharInString("abc", 'z'));
  EXPECT_FALSE(isCharInString("", 'a'));
}

TEST(putFileIntoVectorStringArrayTest, DosAndUnixLineEndsReadAlike) {
  std::istringstream unix("first\n\nthird\nlast");
  std::istringstream dos("first\r\n\r\nthird\r\nlast");
  // Earlier content must be dropped, not appended to.
  std::vector<std::string> unixLines{"stale"};
  std::vector<std::string> dosLines;
  putFileIntoVectorStringArray(unix, unixLines);
  putFileIntoVectorStringArray(dos, dosLines);
  const std::vector<std::string> expected{"first", "", "third", "last"};
  EXPECT_EQ(unixLines, expected);
  EXPECT_EQ(dosLines, expected);
}

TEST(putFileIntoVectorStringArrayTest, EmptyStreamGivesNoLines) {
  std::istringstream empty("");
  std::vector<std::string> lines{"stale"};
  putFileIntoVectorStringArray(empty, lines);
  EXPECT_TRUE(lines.empty());
}

TEST(putFileIntoVectorStringArrayTest, LineLongerThanTenThousandCharactersStops) {
  // The second line holds 10001 characters before its newline, the carriage return included, and
  // must still be accepted.
  std::istringstream exact(std::string(10000, 'A') + "\n" + std::string(10000, 'C') + "\r\n");
  std::vector<std::string> lines;
  putFileIntoVectorStringArray(exact, lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 10000u);
  EXPECT_EQ(lines[1], std::string(10000, 'C'));  // a DOS line end does not count

  vantrelTest::expectStop(
      [&] {
        std::istringstream tooLong("ok\n" + std::string(10001, 'A') + "\n");
        std::vector<std::string> out;
        putFileIntoVectorStringArray(tooLong, out);
      },
      1, StrEq("Unable to read file. It is required that each line is no longer than\n10000 characters. \n"));
}

// On failure the value stays untouched, but the cursor may already have passed leading blanks. A
// sign is not accepted. A number too large for int is cut to the largest int, and the cursor still
// moves past all 14 digits.
TEST(fromStringIterToIntTest, ReadsOneUnsignedNumber) {
  const struct {
    std::string text;
    bool ok;
    int value;
    std::size_t cursorAfter;
  } cases[] = {
      {"  42 17", true, 42, 4},  // cursor on the blank before 17
      {"0 5", true, 0, 1},
      {"007", true, 7, 3},
      {" x", false, -1, 1},  // cursor moved over the blank, on x
      {"\t\t", false, -1, 2},
      {"", false, -1, 0},
      {"-3", false, -1, 0},
      {"99999999999999", true, std::numeric_limits<int>::max(), 14},
  };
  for (const auto& c : cases) {
    std::string::const_iterator cursor = c.text.begin();
    // No accepted text can give -1, so it shows whether the value was written.
    int value = -1;
    EXPECT_EQ(fromStringIterToInt(cursor, c.text.end(), value), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(static_cast<std::size_t>(cursor - c.text.begin()), c.cursorAfter) << c.text;
  }
}
