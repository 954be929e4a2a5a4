/*
 * Splits a stream into lines one byte at a time, straight from its buffer, and checks the byte,
 * line and length limits as it goes. readText runs readLines and joins the result, and describe
 * words the outcome that both return. A passed limit sets failbit on the stream.
 */
#include "common/boundedLineReader.h"

#include <streambuf>

namespace boundedLineReader {

namespace {

using traits = std::char_traits<char>;

}  // namespace

outcome readLines(std::istream& in, std::vector<std::string>& lines, const limits& bounds) {
  lines.clear();
  // The argument true keeps leading white space, which belongs to the first line. A stream that is
  // not ready gives no lines and stop::none.
  const std::istream::sentry ready(in, true);
  if (!ready) return {};
  std::streambuf* const buffer = in.rdbuf();
  std::string line;
  std::size_t bytes = 0;
  bool begun = false;  // the current line has at least its first character
  const auto finishLine = [&]() {
    // Drops a single carriage return: "ab\r\r" becomes "ab\r".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    line.clear();
    begun = false;
  };
  for (;;) {
    const traits::int_type c = buffer->sbumpc();
    if (traits::eq_int_type(c, traits::eof())) break;
    if (++bytes > bounds.maxBytes) {
      in.setstate(std::ios::failbit);
      return {stop::tooManyBytes, lines.size() + 1};
    }
    if (!begun && lines.size() >= bounds.maxLines) {
      in.setstate(std::ios::failbit);
      return {stop::tooManyLines, lines.size() + 1};
    }
    begun = true;
    const char ch = traits::to_char_type(c);
    if (ch == '\n') {
      finishLine();
      continue;
    }
    line.push_back(ch);
    // One character past the limit may be the carriage return of the line
    // end; a second one is not.
    if (line.size() > bounds.maxLineLength && !(line.size() == bounds.maxLineLength + 1 && ch == '\r')) {
      in.setstate(std::ios::failbit);
      return {stop::lineTooLong, lines.size() + 1};
    }
  }
  // Keeps a last line that has no line feed; after "a\n" begun is false, so no extra empty line
  // appears.
  if (begun) finishLine();
  // As after a loop of std::getline: the last attempt found nothing.
  in.setstate(std::ios::eofbit | std::ios::failbit);
  return {};
}

outcome readText(std::istream& in, std::string& text, const limits& bounds) {
  std::vector<std::string> lines;
  const outcome result = readLines(in, lines, bounds);
  // After a passed limit, text still receives the complete lines read before it.
  text.clear();
  std::size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 1;
  text.reserve(size);
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return result;
}

std::string describe(const outcome& result, const limits& bounds) {
  switch (result.reason) {
    case stop::lineTooLong:
      return "line " + std::to_string(result.line) + " is longer than " + std::to_string(bounds.maxLineLength) +
             " characters";
    case stop::tooManyLines: return "it has more than " + std::to_string(bounds.maxLines) + " lines";
    case stop::tooManyBytes: return "it is larger than " + std::to_string(bounds.maxBytes) + " bytes";
    case stop::none: break;
  }
  return std::string();
}

}  // namespace boundedLineReader
