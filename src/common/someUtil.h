#ifndef VANTREL_COMMON_SOMEUTIL_H
#define VANTREL_COMMON_SOMEUTIL_H

#include <cmath>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "common/definitions.h"

// The tolerance every comparison of the program uses: 2^-23.
inline constexpr double EPSILON = 1.1920928955078125e-07;

// Writes "# the date is ", the local time in the form of ctime (with its own
// line end) and one more line end.
void printTime(std::ostream& out);

// What createDir did: the directory's path (parentDir/dirName, or dirName
// alone for an empty parent) and the outcome.
struct createdDir {
  enum outcome { CREATED, EXISTED, FAILED };
  std::string path;
  outcome result;
};

// Creates one directory, parentDir/dirName (dirName alone for an empty
// parent), with mode 0777, and returns what happened; the caller decides
// what to tell. It never stops the program.
createdDir createDir(const std::string& parentDir, const std::string& dirName);

// Decimal text to double. Only the characters "0123456789.e+-" are allowed;
// any other stops the program.
double string2double(const std::string& text);

std::string int2string(int n);

double computeAverage(const Vdouble& values);
double computeAverage(const Vint& values);
// Sample standard deviation: sqrt((sum x^2 - (sum x)^2 / n) / (n - 1)).
double computeStd(const Vdouble& values);
double computeStd(const Vint& values);

inline bool DEQUAL(double a, double b, double epsilon) { return std::fabs(a - b) < epsilon; }
inline bool DBIG_EQUAL(double a, double b, double epsilon) { return a > b || DEQUAL(a, b, epsilon); }
inline bool DSMALL_EQUAL(double a, double b, double epsilon) { return a < b || DEQUAL(a, b, epsilon); }

// A copy of text without any character that occurs in charsToTakeOut.
std::string takeCharOutOfString(const std::string& charsToTakeOut, const std::string& text);
// True when every character of text occurs in allowed (true for an empty text).
bool allowCharSet(const std::string& allowed, const std::string& text);
bool isCharInString(const std::string& text, char c);

// The longest line, in characters, that the readers accept.
inline constexpr std::size_t MAX_FILE_LINE_LENGTH = 10000;

// Reads a whole text stream into lines: line feeds are not kept, one trailing
// carriage return of a line is dropped, and a line longer than 10000
// characters stops the program as soon as its 10001st character is read (the
// bounded reader of boundedLineReader.h; a stream of more than its most lines
// or bytes stops the program too).
void putFileIntoVectorStringArray(std::istream& in, std::vector<std::string>& lines);

// Reads one unsigned decimal integer at cursor, skipping blanks and tabs
// first, and moves the cursor past it. Returns false (value unchanged) when
// no digit stands at the cursor.
bool fromStringIterToInt(std::string::const_iterator& cursor, const std::string::const_iterator& end,
                         int& value);

#endif
