#ifndef VANTREL_COMMON_MEMORYFAILURE_H
#define VANTREL_COMMON_MEMORYFAILURE_H

#include <string>

// Running out of memory (or of threads) ends a program like any other
// error: one message, status 1, and the unwinding that removes the run's
// temporary files and locks. The programs' operator new records the size
// of an allocation that fails, so that the message says how much could not
// be allocated; what the program was doing comes from the phase it last
// named.
class memoryFailure {
public:
  memoryFailure() = delete;

  // What the program is doing ("running the chains"), for the message; a
  // string literal, kept as a pointer.
  static void setPhase(const char* phase);

  // The stop of a program by an exception that is not a fatalError: to be
  // called inside a catch block of main. Writes one message naming the
  // program, the phase and the cause (for std::bad_alloc the size that could
  // not be allocated), followed by `note` when not empty, and returns 1.
  static int reportCurrentException(const std::string& program, const std::string& note);

  // The size of the last allocation through operator new that failed, in
  // bytes; 0 when none failed or the build has sanitizers (which provide
  // their own operator new).
  static std::size_t lastFailedSize();
  // Records the size of an allocation made otherwise (aligned_alloc) that
  // failed, before std::bad_alloc is thrown.
  static void recordFailedSize(std::size_t bytes);

  // "1.50 GiB (1610612736 bytes)".
  static std::string sizeText(std::size_t bytes);
};

#endif
