/*
 * Small helpers for text, numbers, folders and statistics, free functions that keep no results
 * between calls. Failure takes two forms: string2double and putFileIntoVectorStringArray stop the
 * program through errorMsg, while createDir and fromStringIterToInt report it to the caller. The
 * averages and deviations divide by a count they do not check, so too few values give NaN instead
 * of an error.
 */
#include "common/someUtil.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <iostream>

#include "common/boundedLineReader.h"
#include "common/errorMsg.h"

void printTime(std::ostream& out) {
  const std::time_t now = std::time(nullptr);
  out << "# the date is " << std::ctime(&now) << '\n';
}

createdDir createDir(const std::string& parentDir, const std::string& dirName) {
  const std::string path = parentDir.empty() ? dirName : parentDir + "/" + dirName;
  if (::mkdir(path.c_str(), 0777) == 0) return {path, createdDir::CREATED};
  // mkdir sets EEXIST for anything already at the path, a plain file included, so EXISTED does not
  // promise a directory. A missing parent is not created and ends as FAILED.
  if (errno == EEXIST) return {path, createdDir::EXISTED};
  return {path, createdDir::FAILED};
}

namespace {

// 10^exponent by repeated multiplication; stops once the power is infinite,
// where further factors cannot change it.
double powerOfTen(long exponent) {
  double power = 1.0;
  for (long i = 0; i < exponent; ++i) {
    power *= 10.0;
    // 10^308 still fits a double and the next factor overflows, so even a huge exponent costs at
    // most 309 rounds.
    if (std::isinf(power)) break;
  }
  return power;
}

}  // namespace

// The text is split at the first 'e' and the parts are joined by multiplication: "2.5e-3" gives
// mantissa 2.5 and exponent -3, hence 2.5 * (1 / 1000). An upper-case E is outside the allowed set
// and stops the program.
double string2double(const std::string& text) {
  static const std::string allowed = "0123456789.e+-";
  for (const char c : text) {
    if (allowed.find(c) == std::string::npos) errorMsg::reportError(" error in function string2double ", 1);
  }
  const std::string::size_type ePos = text.find('e');
  if (ePos == std::string::npos) return std::strtod(text.c_str(), nullptr);

  const std::string mantissaText = text.substr(0, ePos);
  const double mantissa = std::strtod(mantissaText.c_str(), nullptr);
  std::string::size_type pos = ePos + 1;
  bool negative = false;
  if (pos < text.size() && text[pos] == '-') {
    negative = true;
    ++pos;
  } else if (pos < text.size() && text[pos] == '+') {
    ++pos;
  }
  const std::string exponentText = text.substr(pos);
  long exponent = std::strtol(exponentText.c_str(), nullptr, 10);
  // The negation of LONG_MIN does not fit a long, so that one value is clamped.
  if (negative) exponent = (exponent == LONG_MIN) ? LONG_MAX : -exponent;
  // A zero mantissa stays zero however large the power (0 x inf would be NaN).
  if (mantissa == 0.0) return mantissa;
  if (exponent >= 0) return mantissa * powerOfTen(exponent);
  const long magnitude = (exponent == LONG_MIN) ? LONG_MAX : -exponent;
  // Past 10^308 the power is infinite and its inverse 0, so "1e-400" gives 0.
  return mantissa * (1.0 / powerOfTen(magnitude));
}

std::string int2string(int n) {
  if (n == 0) return "0";
  // Work on the magnitude in a wider type so that INT_MIN is exact.
  long long magnitude = n < 0 ? -static_cast<long long>(n) : static_cast<long long>(n);
  std::string digits;
  // The lowest digit comes out first, so each goes in front: 205 grows as "5", "05", "205". Zero
  // would never enter this loop, hence the early return above.
  while (magnitude > 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  }
  return n < 0 ? "-" + digits : digits;
}

double computeAverage(const Vdouble& values) {
  double sum = 0.0;
  for (const double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

double computeAverage(const Vint& values) {
  double sum = 0.0;
  for (const int v : values) sum += static_cast<double>(v);
  return sum / static_cast<double>(values.size());
}

namespace {

// One pass gathers both sums: 1, 2, 3 give 6 and 14, so (14 - 36 / 3) / 2 = 1 and the root is 1.
template <typename T>
double sampleStd(const std::vector<T>& values) {
  double sum = 0.0;
  double sumSquares = 0.0;
  for (const T v : values) {
    const double x = static_cast<double>(v);
    sum += x;
    sumSquares += x * x;
  }
  const double n = static_cast<double>(values.size());
  return std::sqrt((sumSquares - sum * sum / n) / (n - 1.0));
}

}  // namespace

double computeStd(const Vdouble& values) { return sampleStd(values); }
double computeStd(const Vint& values) { return sampleStd(values); }

std::string takeCharOutOfString(const std::string& charsToTakeOut, const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    if (charsToTakeOut.find(c) == std::string::npos) result.push_back(c);
  }
  return result;
}

bool allowCharSet(const std::string& allowed, const std::string& text) {
  for (const char c : text) {
    if (allowed.find(c) == std::string::npos) return false;
  }
  return true;
}

bool isCharInString(const std::string& text, char c) { return text.find(c) != std::string::npos; }

void putFileIntoVectorStringArray(std::istream& in, std::vector<std::string>& lines) {
  // The carriage return of a DOS line end is not part of the line, so it
  // does not count towards the limit.
  const boundedLineReader::limits bounds{MAX_FILE_LINE_LENGTH};
  const boundedLineReader::outcome result = boundedLineReader::readLines(in, lines, bounds);
  switch (result.reason) {
    case boundedLineReader::stop::none: return;
    case boundedLineReader::stop::lineTooLong:
      errorMsg::reportError(
          std::vector<std::string>{"Unable to read file. It is required that each line is no longer than",
                                   "10000 characters. "},
          1);
    // The remaining stops, such as too many lines or bytes, get their wording from describe.
    default:
      errorMsg::reportError(
          std::vector<std::string>{"Unable to read file: " + boundedLineReader::describe(result, bounds) + "."}, 1);
  }
}

bool fromStringIterToInt(std::string::const_iterator& cursor, const std::string::const_iterator& end, int& value) {
  while (cursor != end && (*cursor == ' ' || *cursor == '\t')) ++cursor;
  // A sign is not a digit, so "-5" is refused. Blanks already skipped stay skipped when this
  // returns false.
  if (cursor == end || *cursor < '0' || *cursor > '9') return false;
  long long result = 0;
  while (cursor != end && *cursor >= '0' && *cursor <= '9') {
    // Saturate rather than overflow on an absurdly long run of digits.
    if (result <= INT_MAX) result = result * 10 + (*cursor - '0');
    ++cursor;
  }
  // Once above INT_MAX the result stops growing, so it stays small enough for a long long, while
  // the loop still moves the cursor past the remaining digits.
  value = result > INT_MAX ? INT_MAX : static_cast<int>(result);
  return true;
}
