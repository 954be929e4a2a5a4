#ifndef VANTREL_COMMON_STANDARDOUTPUT_H
#define VANTREL_COMMON_STANDARDOUTPUT_H

#include <string>

// Standard output whose writes failed (a full device, a closed pipe) is an
// error of the run, not a silent loss. A program checks it at its flushes
// (requireStandardOutput) and once at the end (finishStandardOutput). The
// programs ignore SIGPIPE (interruption::install), so a closed pipe is such
// a failed write ("Broken pipe").
//
// Stops the program (status 1) when a write to standard output has failed.
void requireStandardOutput(const std::string& program);

// Flushes standard output; when a write failed in a run that ended well
// (status 0), writes one line naming the program and the cause on standard
// error and returns 1; otherwise returns `status` as it is.
int finishStandardOutput(const std::string& program, int status);

#endif
