#ifndef VANTREL_FUZZ_FUZZSTOP_H
#define VANTREL_FUZZ_FUZZSTOP_H

#include <functional>

// Runs one input of a harness so that a fatal stop of the program ends that
// input only: the stop's fatalError unwinds the body and is caught here.
// Standard output, error and log text are discarded
// and standard input is empty (the help of the command line waits on it),
// unless the environment variable VANTREL_FUZZ_VERBOSE is set.
class fuzzStop {
public:
  fuzzStop() = delete;

  // True when body returned normally, false when it stopped through
  // errorMsg. Any other exception passes through.
  static bool run(const std::function<void()>& body);

  // The exit status of the last stop that run caught.
  static int lastExitCode();
};

#endif
