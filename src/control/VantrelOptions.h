#ifndef VANTREL_CONTROL_VANTRELOPTIONS_H
#define VANTREL_CONTROL_VANTRELOPTIONS_H

#include <memory>
#include <ostream>
#include <string>

#include "common/outputFile.h"
#include "common/runLock.h"
#include "control/RunParameters.h"

// The run parameters of the MCMC rate inference (the fields of
// RunParameters, with their defaults), read from the command line, and the
// run's report stream (outDir + "quenby.txt"). Building the object creates
// the output directory, locks it (runLock: a second run on the folder stops
// at once), creates the report file empty when it is absent, and opens the
// report's temporary file (outputFile); an earlier report stays as it was
// until commitReport() replaces it with the complete new one. It cannot be
// copied: a copy would lock and open the report once more. Users keep a
// reference (Vantrel does).
class VantrelOptions : public RunParameters {
public:
  VantrelOptions(int& argc, char** argv);
  VantrelOptions(const VantrelOptions&) = delete;
  VantrelOptions& operator=(const VantrelOptions&) = delete;
  ~VantrelOptions() override;

  void readOptions(int& argc, char** argv);
  // Set model (from the first letter of the argument: a letter of the model
  // table) and seqInputFormat (the -q letters of formatTable: the longest
  // that begin the argument, mo before m) from the argument of the option
  // being parsed; an argument that names neither stops the program with the
  // valid letters.
  void getModelName();
  void getSeqInputFormat();
  // Prints the help text, waits for one integer on standard input and ends
  // the program with exitCode.
  [[noreturn]] void printHelp(char** argv, int exitCode = 0);

  // The report stream: the object's own report file once it is open.
  std::ostream* out;
  // The report is complete: it replaces the earlier quenby.txt. Without it
  // the report's temporary file is removed with the object.
  void commitReport();

private:
  // Refuses counts that would make the chains divide by zero or never end,
  // more categories than the quantile search of the discrete gamma can tell
  // apart, and more chains than the open-file limit lets run.
  void checkCounts() const;
  // Locks outDir, creates outDir + "quenby.txt" empty when it is absent and
  // points out at the report's temporary file; a report file that cannot be
  // made or opened stops the program.
  void openReportFile();

  std::unique_ptr<runLock> _outLock;
  std::unique_ptr<outputFile> _reportFile;
};

#endif
