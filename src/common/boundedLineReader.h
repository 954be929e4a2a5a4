#ifndef VANTREL_COMMON_BOUNDEDLINEREADER_H
#define VANTREL_COMMON_BOUNDEDLINEREADER_H

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

// The one way the readers take a text stream into lines, with memory bounded
// whatever the stream holds: a line is read only up to its limit (a file
// without line ends, or /dev/zero, stops after that many characters), and the
// number of lines and of bytes are bounded too.
namespace boundedLineReader {

// The most lines and bytes a stream may hold: far above any alignment or
// tree the programs can work with, low enough that the lines held in memory
// stay below about 1.5 GB.
inline constexpr std::size_t MOST_LINES = std::size_t{1} << 24;  // 16,777,216
inline constexpr std::size_t MOST_BYTES = std::size_t{1} << 30;  // 1,073,741,824

// The longest line of files whose lines may be long by their format (a
// NEXUS matrix with one line per sequence, a Newick tree on one line of
// hundreds of thousands of leaves); the line formats of alignments keep
// their own limit of 10000 characters.
inline constexpr std::size_t LONG_LINE = std::size_t{1} << 24;  // 16,777,216

struct limits {
  // The longest line, in characters, its line feed and one trailing carriage
  // return not counted.
  std::size_t maxLineLength;
  std::size_t maxLines = MOST_LINES;
  std::size_t maxBytes = MOST_BYTES;
};

enum class stop { none, lineTooLong, tooManyLines, tooManyBytes };

// Why the reading ended, and the number (from 1) of the line it stopped in;
// line is 0 when the whole stream was read.
struct outcome {
  stop reason = stop::none;
  std::size_t line = 0;
};

// Reads the stream into lines as std::getline does (line feeds not kept; a
// last line without a line feed is a line; an empty stream gives no line),
// drops one trailing carriage return of every line, and stops at the first
// limit passed: lines then holds the complete lines before it. Never reads
// more than maxLineLength + 2 characters of any line.
outcome readLines(std::istream& in, std::vector<std::string>& lines, const limits& bounds);

// The same, and the lines joined into text, each followed by a line feed
// (carriage returns of line ends dropped).
outcome readText(std::istream& in, std::string& text, const limits& bounds);

// The cause for a message, such as "line 2 is longer than 10000 characters";
// empty for stop::none.
std::string describe(const outcome& result, const limits& bounds);

}  // namespace boundedLineReader

#endif
