/*
 * Supplies the checks that options attach to their arguments, and the common ways a command line
 * ends the program. Each validator parses the text itself and returns an empty string to accept it
 * or a message to refuse it, leaving the text unchanged. parseCommandLine turns CLI11's exceptions
 * into help, version or error output, and refuseCommandLine words a program's own refusals with
 * the same prefix.
 */
#include "apps/common/optionChecks.h"

#include <cmath>
#include <iostream>
#include <vector>

#include "common/errorMsg.h"

CLI::Validator atLeast(long least) {
  return CLI::Validator(
      [least](std::string& text) -> std::string {
        try {
          std::size_t used = 0;
          const long long value = std::stoll(text, &used);
          // stoll stops at the first character it can't use, so the whole text must have been
          // consumed: "12x" and "3.5" are refused. Text without a number, or one too large, throws
          // and ends in the same message.
          if (used == text.size() && value >= least) return {};
        } catch (const std::exception&) {
        }
        return "must be a whole number of at least " + std::to_string(least) + ", not " + text;
      },
      "INT>=" + std::to_string(least));
}

// Both bounds are included in the range.
CLI::Validator wholeWithin(long least, long most) {
  return CLI::Validator(
      [least, most](std::string& text) -> std::string {
        try {
          std::size_t used = 0;
          const long long value = std::stoll(text, &used);
          if (used == text.size() && value >= least && value <= most) return {};
        } catch (const std::exception&) {
        }
        return "must be a whole number from " + std::to_string(least) + " to " + std::to_string(most) + ", not " +
               text;
      },
      "INT in [" + std::to_string(least) + ", " + std::to_string(most) + "]");
}

CLI::Validator realNumber(bool zeroAllowed) {
  return CLI::Validator(
      [zeroAllowed](std::string& text) -> std::string {
        try {
          std::size_t used = 0;
          const double value = std::stod(text, &used);
          // stod also reads "inf" and "nan", which the finite check refuses.
          if (used == text.size() && std::isfinite(value) && (value > 0.0 || (zeroAllowed && value == 0.0)))
            return {};
        } catch (const std::exception&) {
        }
        return std::string("must be a number ") + (zeroAllowed ? "of 0 or more" : "above 0") + ", not " + text;
      },
      zeroAllowed ? "NUMBER>=0" : "NUMBER>0");
}

// The predicate is copied into the validator, so the caller's may go. It is also handed infinities
// and NaN, which stod reads, and must judge them itself.
CLI::Validator numberWhere(const std::function<bool(double)>& inside, const std::string& expected,
                           const std::string& shown) {
  return CLI::Validator(
      [inside, expected](std::string& text) -> std::string {
        try {
          std::size_t used = 0;
          const double value = std::stod(text, &used);
          if (used == text.size() && inside(value)) return {};
        } catch (const std::exception&) {
        }
        return "must be " + expected + ", not " + text;
      },
      shown);
}

void parseCommandLine(CLI::App& app, int argc, const char* const* argv, const std::string& program,
                      const std::string& version) {
  // CLI11's help and version requests derive from ParseError, so their handlers must come before
  // the general one, or asking for help would be reported as an error.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    // Flushed here so that the output does not depend on how endProcess ends the program.
    std::cout.flush();
    errorMsg::endProcess(0);
  } catch (const CLI::CallForVersion&) {
    std::cout << program << ' ' << version << '\n';
    std::cout.flush();
    errorMsg::endProcess(0);
  } catch (const CLI::ParseError& e) {
    errorMsg::reportError(std::vector<std::string>{program + ": " + e.what(), "Run with --help for more information."});
  }
}

// For refusals a program finds itself, outside the parser; the message carries no hint about
// --help.
void refuseCommandLine(const std::string& program, const std::string& text) {
  errorMsg::reportError(program + ": " + text);
}
