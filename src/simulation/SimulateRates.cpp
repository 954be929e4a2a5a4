/*
 * Draws one rate per position, evolves an alignment under these rates and writes both as text.
 * Construction checks the tree and loads the file's values into ratesDistribution. Each simulation
 * then refills simulatedRates, scales it, passes it to a fresh simulateTree and writes the leaves.
 * printSimulatedRates reports whatever simulatedRates holds at that moment, so it belongs after a
 * simulation.
 */
#include "simulation/SimulateRates.h"

#include <fstream>
#include <vector>

#include "common/VantrelUtils.h"
#include "common/errorMsg.h"
#include "common/someUtil.h"
#include "common/zorRandom.h"
#include "sequences/maseFormat.h"
#include "simulation/simulateTree.h"

namespace {

// Called before the simulation, to stop before any work is done for an unusable stream, and again
// after the flush, when errors from buffered output show in the stream state.
void checkAlignmentStream(const std::ostream& out) {
  if (!out)
    errorMsg::reportError("unable to write the simulated alignment in SimulateRates::generateSequencesToMsaFile", 1);
}

void checkRatesStream(const std::ostream& out) {
  if (!out) errorMsg::reportError("unable to write the simulated rates in SimulateRates::printSimulatedRates", 1);
}

}  // namespace

SimulateRates::SimulateRates(const dendrix_v1_0_0::tree& t, const std::string& ratesDistributionFile,
                             int numberOfColumns, const stochasticProcess& sp, const alphabet* alph)
    : modelTree(t), process(&sp), seqAlphabet(alph) {
  // Done before the file is read, so an unusable tree is reported at construction and not at the
  // first simulation.
  simulateTree::checkBranchLengths(modelTree);
  loadRatesDistributionFromFile(ratesDistributionFile, numberOfColumns);
}

void SimulateRates::loadRatesDistributionFromFile(const std::string& fileName, int numberOfColumns) {
  std::ifstream in(fileName);
  std::vector<std::string> lines;
  putFileIntoVectorStringArray(in, lines);
  // A file that cannot be opened yields no lines, so one test covers both the missing and the
  // empty file.
  if (lines.empty())
    errorMsg::reportError("unable to open file, or file is empty in SimulateRates::loadRatesDistFromFile", 1);

  for (const std::string& line : lines) {
    if (line.empty() || line[0] == '#') continue;
    // Tested only once a data line is met, so a file of comments and empty lines loads nothing,
    // whatever the column count.
    if (numberOfColumns != 2 && numberOfColumns != 3) {
      errorMsg::reportError("unknown number of columns in SimulateRates::loadRatesDistributionFromFile", 1);
    }
    // The value column starts after the (numberOfColumns - 1)-th tab and runs
    // to the next tab or the end of the line; a line with fewer tabs has no
    // such column.
    std::string::size_type start = 0;
    bool hasColumn = true;
    // With three columns and the line "7<TAB>x<TAB>0.5", start moves from 0 to 2 and then to 4,
    // and the value read is "0.5".
    for (int tab = 1; tab < numberOfColumns && hasColumn; ++tab) {
      const std::string::size_type found = line.find('\t', start);
      if (found == std::string::npos) {
        hasColumn = false;
      } else {
        start = found + 1;
      }
    }
    if (!hasColumn) continue;
    const std::string::size_type stop = line.find('\t', start);
    const std::string value = line.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
    // A second load lengthens the list, which matters for FIXED_DISTRIBUTION_FILE, where the whole
    // list must match the number of positions.
    ratesDistribution.push_back(string2double(value));
  }
}

void SimulateRates::fillRateVector(int numPositions, SimType type, const distribution* pDist, bool scaleToMeanOne) {
  if (numPositions < 0)
    errorMsg::reportError("the number of positions is negative in function SimulateRates::fillRateVector()", 1);
  const std::size_t n = static_cast<std::size_t>(numPositions);
  simulatedRates.resize(n);

  switch (type) {
    case RATES_DISTRIBUTION: {
      if (ratesDistribution.empty()) {
        errorMsg::reportError("the rates distribution is empty in function SimulateRates::fillRateVector()", 1);
      }
      // The index is drawn over m - 1 values: the file's last value is never
      // picked (with one value, that value always is).
      const int m = static_cast<int>(ratesDistribution.size());
      for (std::size_t i = 0; i < n; ++i) {
        simulatedRates[i] = ratesDistribution[static_cast<std::size_t>(zorRandom::giveUniformIndex(m - 1))];
      }
      break;
    }
    case FIXED_DISTRIBUTION_FILE:
      // Value i goes to position i, so the counts must agree exactly. The separate empty test also
      // refuses 0 positions with no values, where the sizes would match.
      if (ratesDistribution.empty() || ratesDistribution.size() != n) {
        errorMsg::reportError(
            "the rates distribution is empty OR fixed_distribution_file is not same size as seqLen in function "
            "SimulateRates::fillRateVector()",
            1);
      }
      for (std::size_t i = 0; i < n; ++i) simulatedRates[i] = ratesDistribution[i];
      break;
    case UNIFORM:
      for (std::size_t i = 0; i < n; ++i) simulatedRates[i] = zorRandom::giveUniformBelow(10.0);
      break;
    case DISTRIBUTION_CATEGORIES:
      if (pDist == nullptr) {
        errorMsg::reportError(
            "no rate distribution was given for DISTRIBUTION_CATEGORIES in function "
            "SimulateRates::fillRateVector()",
            1);
      }
      // Every category is equally likely, whatever its probability.
      for (std::size_t i = 0; i < n; ++i) {
        const int k = pDist->categories();
        simulatedRates[i] = pDist->rates(zorRandom::giveUniformIndex(k));
      }
      break;
    default:
      errorMsg::reportError("unknown simulation type in SimulateRates::fillRateVector()", 1);
  }

  // Scaling needs the mean of all draws, so it comes last: rates 1, 2 and 3 have mean 2 and become
  // 0.5, 1 and 1.5. The order of the rates and their ratios are kept.
  if (scaleToMeanOne) VantrelUtils::scaleVec(simulatedRates, 1);
}

void SimulateRates::generateSequencesToMsaFile(int numPositions, std::ostream& msaOut, SimType type,
                                               const distribution* pDist) {
  checkAlignmentStream(msaOut);
  // A negative count becomes 0 here so that the cast cannot wrap to a huge size; fillRateVector
  // then refuses it with its own message.
  simulatedRates.assign(numPositions < 0 ? 0 : static_cast<std::size_t>(numPositions), 0.0);
  fillRateVector(numPositions, type, pDist, true);

  simulateTree simulator(modelTree, *process, seqAlphabet);
  // The simulator gets the scaled rates, the same ones that printSimulatedRates writes, so the
  // rates file describes the alignment as it was evolved.
  simulator.generate_seqWithRateVector(simulatedRates, numPositions);
  maseFormat::write(msaOut, simulator.toSeqDataWithoutInternalNodes());
  // The alignment is complete: it must reach the file even if a later step
  // stops the program.
  msaOut.flush();
  checkAlignmentStream(msaOut);
}

void SimulateRates::generateSequencesToMsaFile(int numPositions, std::ostream& msaOut, std::ostream& ratesOut,
                                               SimType type, const distribution* pDist) {
  // Tested first, so that an unusable rates stream stops the program before an alignment is
  // written without its rates.
  checkRatesStream(ratesOut);
  generateSequencesToMsaFile(numPositions, msaOut, type, pDist);
  printSimulatedRates(ratesOut);
}

void SimulateRates::printSimulatedRates(std::ostream& out) const {
  // Numbers in the streams' default formatting, whatever the stream was set
  // to before.
  const std::ios_base::fmtflags flags = out.flags();
  const std::streamsize precision = out.precision();
  // Without a float format set, precision counts significant digits, so 0.123456789 is written as
  // 0.123457.
  out.unsetf(std::ios_base::floatfield);
  out.precision(6);

  printTime(out);
  out << "# rates were created with SimulateRates"
      << "\n";
  for (std::size_t i = 0; i < simulatedRates.size(); ++i) out << (i + 1) << "\t" << simulatedRates[i] << "\n";

  double average = computeAverage(simulatedRates);
  // Hides rounding noise: six significant digits would still print an average of 3e-17 as such, so
  // values within 1e-9 of 0 become 0. The deviation is treated the same way around 1.
  if (average > -1e-9 && average < 1e-9) average = 0;
  double deviation = computeStd(simulatedRates);
  if (deviation > 0.999999999 && deviation < 1.000000001) deviation = 1;
  out << "# Average = " << average << "\n";
  out << "# Standard Deviation = " << deviation << "\n";
  // The caller may go on writing to this stream, so its own formatting is put back.
  out.flags(flags);
  out.precision(precision);
  out.flush();
  checkRatesStream(out);
}
