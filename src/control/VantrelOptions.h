#ifndef VANTREL_CONTROL_VANTRELOPTIONS_H
#define VANTREL_CONTROL_VANTRELOPTIONS_H

#include <fstream>
#include <ostream>
#include <string>

// The run parameters of the MCMC rate inference, read from the command line,
// and the run's report stream (outDir + "quenby.txt"). Building the object
// creates the output directory and opens the report file.
class VantrelOptions {
public:
  enum ModelType { REV = 0, JTT = 1, DAY = 2, AAJC = 3, NUCJC = 4, WAG = 5, CPREV = 6 };
  enum SeqFormatType { MASE = 0, CLUSTAL = 1, FASTA = 2, MOLPHY = 3, PHYLIP = 4 };

  VantrelOptions(int& argc, char** argv);
  VantrelOptions(const VantrelOptions& other);
  VantrelOptions& operator=(const VantrelOptions&) = delete;
  virtual ~VantrelOptions();

  void readOptions(int& argc, char** argv);
  // Set modelName (with alphabetSize) and seqInputFormat from the argument of
  // the option being parsed.
  void getModelName();
  void getSeqInputFormat();
  // Prints the help text, waits for one integer on standard input and ends
  // the program with exitCode.
  [[noreturn]] void printHelp(char** argv, int exitCode = 0);

  std::string treeFile;
  std::string seqFile;
  std::string logFile;
  std::string outDir = "VantrelRes//";
  std::string referenceSeq = "none";
  int logValue = 3;
  SeqFormatType seqInputFormat = MASE;
  ModelType modelName = JTT;
  int alphabetSize = 20;
  bool removeGapPositions = false;
  int numberOfChains = 1;
  int numberOfCategories = 16;
  int calibrationCycle = 100;
  int thinning = 10;
  int stepsBetweenConvergenceChecks = 100;
  int burnInSteps = 10000;
  int inferenceSteps = 100000;
  bool stopIfConverged = false;
  bool useCorrelationTest = false;
  int minInferenceSamples = 1000;
  double minChainsCorrelation = 0.9;
  double convergenceTolerance = 0.01;
  int convergenceSteps = 300;
  bool normalizeRates = true;
  bool collectRates = true;
  std::ostream* out;

private:
  // Refuses counts that would make the chains divide by zero or never end.
  void checkCounts() const;
  // Opens outDir + "quenby.txt" (truncating) and points out at it; a report
  // file that cannot be opened stops the program.
  void openReportFile();

  std::ofstream _reportFile;
};

#endif
