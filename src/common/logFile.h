#ifndef VANTREL_COMMON_LOGFILE_H
#define VANTREL_COMMON_LOGFILE_H

#include <iostream>
#include <ostream>

// The levelled diagnostic log. A statement prints when the process-wide level
// is at least the statement's level; the level is fixed at 3.
class myLog {
public:
  myLog() = delete;

  static int _loglvl;          // current level, 3
  static std::ostream* _out;   // null: log text goes to standard error

  static std::ostream& stream() { return _out != nullptr ? *_out : std::cerr; }
};

// LOG(level, a << b << c) streams its text to the log only when the level
// allows it; otherwise the text is not evaluated at all.
#define LOG(level, text)                                  \
  do {                                                    \
    if (myLog::_loglvl >= (level)) {                      \
      myLog::stream() << text;                            \
    }                                                     \
  } while (false)

#endif
