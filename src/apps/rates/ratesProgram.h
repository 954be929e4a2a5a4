#ifndef VANTREL_APPS_RATESPROGRAM_H
#define VANTREL_APPS_RATESPROGRAM_H

// The whole of vantrel-rates: parses the command line, reads the inputs,
// runs the chains and writes the outputs. Returns the exit status; every
// stop is a fatalError, which main reports.
int runRatesProgram(int argc, const char* const* argv);

#endif
