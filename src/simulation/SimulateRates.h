#ifndef VANTREL_SIMULATION_SIMULATERATES_H
#define VANTREL_SIMULATION_SIMULATERATES_H

#include <ostream>
#include <string>

#include "common/definitions.h"
#include "models/distribution.h"
#include "models/stochasticProcess.h"
#include "sequences/alphabet.h"
#include "trees/tree.h"

// The known rates of a simulation study and the alignment that evolves under
// them: one relative rate per position is drawn under one of four schemes,
// the rates are scaled to mean 1, sequences evolve along the model tree with
// those rates (simulateTree), and the leaves are written as a mase alignment
// and the rates as a rates file.
//
// Rates-distribution file, read at construction: text lines whose columns are
// separated by single tabs; empty lines, lines starting with "#" and lines
// without the needed column are skipped. With two columns the value is the
// second column, with three columns the third; the rates file written by
// printSimulatedRates ("position<TAB>rate") reads back with two columns.
//
// Rates file: the printTime stamp, "# rates were created with SimulateRates",
// one line "i<TAB>rate" per position i = 1 .. n, then "# Average = " and
// "# Standard Deviation = " (sample standard deviation), all numbers in the
// streams' default formatting.
class SimulateRates {
public:
  enum SimType : int {
    RATES_DISTRIBUTION = 0,       // a random value of the file, the last one excluded
    FIXED_DISTRIBUTION_FILE = 1,  // the file's values in order, one per position
    UNIFORM = 2,                  // uniform in [0, 10)
    DISTRIBUTION_CATEGORIES = 3   // the rate of an equally likely category of a distribution
  };

  // Copies t and keeps the addresses of sp and alph, which must outlive the
  // simulator; then loads the rates-distribution file, which must exist
  // whatever scheme is used later. Every branch of t needs a length.
  SimulateRates(const dendrix_v1_0_0::tree& t, const std::string& ratesDistributionFile, int numberOfColumns,
                const stochasticProcess& sp, const alphabet* alph);
  virtual ~SimulateRates() = default;

  // Appends the values of the file to ratesDistribution; numberOfColumns is
  // 2 or 3.
  void loadRatesDistributionFromFile(const std::string& fileName, int numberOfColumns);

  // Makes simulatedRates numPositions rates drawn under type, one draw per
  // position in position order (none for FIXED_DISTRIBUTION_FILE); pDist is
  // used by DISTRIBUTION_CATEGORIES only. With scaleToMeanOne the rates are
  // then scaled to mean 1.
  void fillRateVector(int numPositions, SimType type, const distribution* pDist, bool scaleToMeanOne);

  // Draws rates scaled to mean 1, evolves numPositions positions along the
  // tree and writes the leaves to msaOut in mase format, then flushes it.
  void generateSequencesToMsaFile(int numPositions, std::ostream& msaOut, SimType type, const distribution* pDist);
  // The same, then the rates file to ratesOut.
  void generateSequencesToMsaFile(int numPositions, std::ostream& msaOut, std::ostream& ratesOut, SimType type,
                                  const distribution* pDist);

  // Writes simulatedRates as a rates file and flushes it.
  void printSimulatedRates(std::ostream& out) const;

private:
  dendrix_v1_0_0::tree modelTree;
  const stochasticProcess* process;
  const alphabet* seqAlphabet;

public:
  // The values of the rates-distribution file, in file order.
  Vdouble ratesDistribution;
  // The rates of the last simulation, one per position; the caller reads
  // them after a simulation.
  Vdouble simulatedRates;
};

#endif
