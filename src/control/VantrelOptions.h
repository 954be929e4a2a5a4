#ifndef VANTREL_CONTROL_VANTRELOPTIONS_H
#define VANTREL_CONTROL_VANTRELOPTIONS_H

#include <fstream>
#include <ostream>
#include <string>

#include "control/RunParameters.h"

// The run parameters of the MCMC rate inference (the fields of
// RunParameters, with their defaults), read from the command line, and the
// run's report stream (outDir + "quenby.txt"). Building the object creates
// the output directory and opens (truncates) the report file. It cannot be
// copied: a copy would open and truncate the report file once more. Users
// keep a reference (Vantrel does).
class VantrelOptions : public RunParameters {
public:
  VantrelOptions(int& argc, char** argv);
  VantrelOptions(const VantrelOptions&) = delete;
  VantrelOptions& operator=(const VantrelOptions&) = delete;
  ~VantrelOptions() override;

  void readOptions(int& argc, char** argv);
  // Set model (from the first letter of the argument: a letter of the model
  // table) and seqInputFormat (c, f, m, mo, p: the first letter, the second
  // telling mo from m) from the argument of the option being parsed; an
  // argument that names neither stops the program with the valid letters.
  void getModelName();
  void getSeqInputFormat();
  // Prints the help text, waits for one integer on standard input and ends
  // the program with exitCode.
  [[noreturn]] void printHelp(char** argv, int exitCode = 0);

  // The report stream: the object's own report file once it is open.
  std::ostream* out;

private:
  // Refuses counts that would make the chains divide by zero or never end,
  // more categories than the quantile search of the discrete gamma can tell
  // apart, and more chains than the open-file limit lets run.
  void checkCounts() const;
  // Opens outDir + "quenby.txt" (truncating) and points out at it; a report
  // file that cannot be opened stops the program.
  void openReportFile();

  std::ofstream _reportFile;
};

#endif
