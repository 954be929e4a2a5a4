#ifndef VANTREL_APPS_COMMON_OPTIONCHECKS_H
#define VANTREL_APPS_COMMON_OPTIONCHECKS_H

#include <CLI/CLI.hpp>
#include <functional>
#include <string>

// One way for the front ends to read and refuse their command lines. A value
// out of its range is refused by the parser as
//   PROGRAM: --option: must be <what it must be>, not <the value>
//   Run with --help for more information.
// and every other refusal of the command line as "PROGRAM: <text>", both
// with status 1.

// A whole number of at least `least`.
CLI::Validator atLeast(long least);
// A whole number from `least` to `most`.
CLI::Validator wholeWithin(long least, long most);
// A finite number above 0 (or, with zeroAllowed, of 0 or more).
CLI::Validator realNumber(bool zeroAllowed);
// A number for which `inside` holds; `expected` says which ("a number from
// 0.01 to 300").
CLI::Validator numberWhere(const std::function<bool(double)>& inside, const std::string& expected,
                           const std::string& shown);

// Parses argv with app. --help and --version print and end the program with
// status 0 (the version as "PROGRAM VERSION"); an error of the parser stops
// it as above.
void parseCommandLine(CLI::App& app, int argc, const char* const* argv, const std::string& program,
                      const std::string& version);

// Stops the program: "PROGRAM: text", status 1.
[[noreturn]] void refuseCommandLine(const std::string& program, const std::string& text);

#endif
