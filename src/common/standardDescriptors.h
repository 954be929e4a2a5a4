#ifndef VANTREL_COMMON_STANDARDDESCRIPTORS_H
#define VANTREL_COMMON_STANDARDDESCRIPTORS_H

// A program started with standard input, output or error closed (as by
// ">&-") would give the first file it opens the number of that stream, and
// its messages would then be written into that file (a lock, a result). The
// programs call this first: a closed descriptor 0, 1 or 2 is opened read-only
// on /dev/null, so that a read gives the end of input and a write fails as it
// does on a closed stream (the failure the programs report), and no file of
// the program ever takes these numbers.
void reserveStandardDescriptors();

#endif
