/*
 * Holds a line reader with limits on line length, line count and bytes against plain std::getline,
 * which serves as the reference for what the lines should be. Finite texts go through string
 * streams and must give the same lines, or the first few of them when a limit stops the reading.
 * Endless streams come from a buffer that counts its characters, so the tests also see how far
 * past a limit the reader goes. The last tests cover the wording of each stop and the form that
 * returns one text.
 */
#include "common/boundedLineReader.h"

#include <gtest/gtest.h>

#include <istream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using boundedLineReader::limits;
using boundedLineReader::outcome;
using boundedLineReader::stop;

// The lines std::getline gives, with one trailing carriage return dropped:
// the reading the bounded reader must match within its limits.
std::vector<std::string> getlineLines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  std::string line;
  // getline fails only when it extracts nothing, so a last line without a line feed still counts:
  // "a" and "a\n" both give one line, and "" gives none.
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// An endless stream of one character (as /dev/zero is of NUL bytes) that
// counts the characters it hands out.
class endlessBuffer : public std::streambuf {
public:
  // _block and _served are initialised before the body runs, so refill() can already point into
  // the block and count it.
  explicit endlessBuffer(char c) : _block(4096, c) { refill(); }
  // Served characters less those still unread in the current block: after 10001 reads, three
  // blocks make 12288, 2287 are unread, and the result is 10001.
  std::size_t handedOut() const { return _served - static_cast<std::size_t>(egptr() - gptr()); }

protected:
  int_type underflow() override {
    // The stream buffer calls this only once the block is used up, so refilling loses no unread
    // characters and the count stays exact. End of file is never returned, which makes the stream
    // endless.
    refill();
    return traits_type::to_int_type(*gptr());
  }

private:
  void refill() {
    setg(_block.data(), _block.data(), _block.data() + _block.size());
    _served += _block.size();
  }
  std::string _block;
  std::size_t _served = 0;
};

}  // namespace

TEST(boundedLineReaderTest, ReadsTheLinesGetlineReadsWithinTheLimits) {
  // The last text needs its explicit length, since a plain literal would end at the first NUL; it
  // holds two lines, the second a single NUL.
  const std::string texts[] = {"",           "\n",
                               "a",          "a\n",
                               "a\nb",       "\r\n\r\n",
                               "a\r\r\nb",   "a\rb\n",
                               "\n\n\nx",    "first\r\nlast\r",
                               "x y\tz\n\n", std::string("n\0l\0\n\0", 6)};
  for (const std::string& text : texts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    std::istringstream in(text);
    // The old entry must be gone afterwards: the reader replaces the contents of the vector and
    // does not append.
    std::vector<std::string> lines{"stale"};
    const outcome result = boundedLineReader::readLines(in, lines, limits{100});
    EXPECT_EQ(result.reason, stop::none);
    EXPECT_EQ(result.line, 0u);
    EXPECT_EQ(lines, getlineLines(text));
    // The reader has to run into the end of the stream, as a getline loop does, and not stop after
    // the last line feed.
    EXPECT_TRUE(in.eof());
  }
}

TEST(boundedLineReaderTest, StopsAtTheFirstLimitPassedWithTheLinesBeforeIt) {
  const struct {
    std::string text;
    limits bounds;
    stop reason;
    std::size_t line;
    std::size_t linesKept;
  } cases[] = {
      {"12345\n12345", {5}, stop::none, 0, 2},
      {"12345\r\n", {5}, stop::none, 0, 1},  // the carriage return of the line end does not count
      {"12345\r", {5}, stop::none, 0, 1},
      {"123456\n", {5}, stop::lineTooLong, 1, 0},
      {"ok\n\n123456", {5}, stop::lineTooLong, 3, 2},
      {"12345\r\r\n", {5}, stop::lineTooLong, 1, 0},  // only one carriage return is dropped
      {"12345\rx\n", {5}, stop::lineTooLong, 1, 0},
      {"a\nb\nc\n", {5, 3}, stop::none, 0, 3},
      {"a\nb\nc", {5, 3}, stop::none, 0, 3},
      {"a\nb\nc\nd", {5, 3}, stop::tooManyLines, 4, 3},
      {"a\nb\nc\n\n", {5, 3}, stop::tooManyLines, 4, 3},
      {"ab\ncd", {5, 10, 5}, stop::none, 0, 2},
      {"ab\ncd\n", {5, 10, 5}, stop::tooManyBytes, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    std::istringstream in(c.text);
    std::vector<std::string> lines;
    const outcome result = boundedLineReader::readLines(in, lines, c.bounds);
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(result.line, c.line);
    ASSERT_EQ(lines.size(), c.linesKept);
    const std::vector<std::string> all = getlineLines(c.text);
    EXPECT_EQ(lines, std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(c.linesKept)));
  }
}

// A stream without line ends, and one of empty lines only, both endless:
// the reading stops after the limit, having taken no more than it needs.
TEST(boundedLineReaderTest, EndlessStreamsStopAtTheLimit) {
  endlessBuffer zeros('\0');
  std::istream zeroStream(&zeros);
  std::vector<std::string> lines;
  const outcome tooLong = boundedLineReader::readLines(zeroStream, lines, limits{10000});
  EXPECT_EQ(tooLong.reason, stop::lineTooLong);
  EXPECT_EQ(tooLong.line, 1u);
  EXPECT_TRUE(lines.empty());
  // One character past the limit is enough to know that the line is too long.
  EXPECT_EQ(zeros.handedOut(), 10001u);

  endlessBuffer lineEnds('\n');
  std::istream lineEndStream(&lineEnds);
  const outcome tooMany = boundedLineReader::readLines(lineEndStream, lines, limits{10, 1000});
  EXPECT_EQ(tooMany.reason, stop::tooManyLines);
  EXPECT_EQ(tooMany.line, 1001u);
  EXPECT_EQ(lines, std::vector<std::string>(1000, ""));
  EXPECT_EQ(lineEnds.handedOut(), 1001u);

  endlessBuffer letters('A');
  std::istream letterStream(&letters);
  // The line limit of 1048576 characters is far above the 5000 bytes, so the byte limit is reached
  // first.
  const outcome tooBig = boundedLineReader::readLines(letterStream, lines, limits{1u << 20, 10, 5000});
  EXPECT_EQ(tooBig.reason, stop::tooManyBytes);
  EXPECT_EQ(letters.handedOut(), 5001u);
}

TEST(boundedLineReaderTest, DescribesTheCause) {
  const limits bounds{10000, 16, 4096};
  EXPECT_EQ(boundedLineReader::describe({stop::none, 0}, bounds), "");
  EXPECT_EQ(boundedLineReader::describe({stop::lineTooLong, 7}, bounds), "line 7 is longer than 10000 characters");
  // This message and the next quote the limit passed, not the line number in the outcome; only a
  // line that is too long is named by its number.
  EXPECT_EQ(boundedLineReader::describe({stop::tooManyLines, 17}, bounds), "it has more than 16 lines");
  EXPECT_EQ(boundedLineReader::describe({stop::tooManyBytes, 3}, bounds), "it is larger than 4096 bytes");
}

TEST(boundedLineReaderTest, TextIsTheLinesEachEndedByALineFeed) {
  std::istringstream in("a\r\n\nb");
  std::string text = "stale";
  EXPECT_EQ(boundedLineReader::readText(in, text, limits{10}).reason, stop::none);
  EXPECT_EQ(text, "a\n\nb\n");
  // A stream that has already failed gives no lines and no stop reason, and the old text is
  // cleared. The outcome alone therefore does not reveal the failure.
  std::istringstream failed("abc");
  failed.setstate(std::ios::failbit);
  EXPECT_EQ(boundedLineReader::readText(failed, text, limits{10}).reason, stop::none);
  EXPECT_EQ(text, "");
}
