/*
 * Carries out one rate inference: it echoes the parameters, loads the alignment and the model,
 * builds and runs the chains, and writes one report row per position. The order inside run()
 * matters, because the chains are built from members that the two getStarting methods fill.
 * printRates() then combines the finished chains with the same alignment and writes through the
 * options' report stream. Committing is a separate last step, so a caller can still drop the files
 * after run().
 */
#include "control/Vantrel.h"

#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <string>

#include "common/errorMsg.h"
#include "common/interruption.h"
#include "common/someUtil.h"
#include "mcmc/chainFiles.h"
#include "models/gammaDistribution.h"
#include "models/modelTable.h"
#include "sequences/formatTable.h"
#include "trees/treeUtil.h"

void refuseDirectory(const std::string& path, const std::string& what) {
  struct stat info {};
  // A path that stat cannot examine, such as a missing file, passes here and is left to the code
  // that opens it. On Linux an ifstream can open a directory and fail only on reading.
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    errorMsg::reportError("The " + what + " " + path + " is a directory, not a file", 1);
}

Vantrel::Vantrel(VantrelOptions& givenOptions) : options(givenOptions) {}

Vantrel::~Vantrel() {
  // The chains go first because they were given a raw pointer to process. Left to the members' own
  // order, chains would be destroyed last, as it is declared before process.
  chains.reset();
  seqAlphabet.reset();
}

void Vantrel::run() {
  printRunInfo(std::cout);
  printOptionParameters();
  getStartingSequenceData();
  getStartingStochasticProcess();
  if (!options.treeFile.empty()) {
    refuseDirectory(options.treeFile, "tree file");
    userTree = dendrix_v1_0_0::tree(options.treeFile);
    dendrix_v1_0_0::rootToUnrootedTree(userTree);
    // This object still owns process; the chains get only its address, so it must not be replaced
    // while they run.
    chains = std::make_unique<MultiChain>(userTree, options.numberOfChains, sequenceData, process.get(),
                                          options.sampler(), chainFiles::factory(), &chainProgress);
  } else {
    chains = std::make_unique<MultiChain>(options.numberOfChains, sequenceData, process.get(), options.sampler(),
                                          chainFiles::factory(), &chainProgress);
  }
  // The flag is handed over before the chains start, so that a signal during the first steps
  // already ends them.
  chains->watchStop(&interruption::flag());
  chains->runChains(options.burnInSteps, options.inferenceSteps);
  // Stopped chains give no report: the caller ends the program.
  if (interruption::requested()) return;
  printRates();
}

void Vantrel::commitResults() {
  // chains is null until run() has built it; a call before that commits only the report.
  if (chains) chains->finishOutputs();
  options.commitReport();
}

std::ostream& Vantrel::printRunInfo(std::ostream& out) const {
  const std::string rule = " " + std::string(55, '=');
  std::string title = " The Vantrel project:";
  // The 21 characters of the title are padded to 56, the width of the rule (one space and 55 '='
  // signs).
  title.resize(56, ' ');
  out << '\n' << rule << '\n' << title << '\n' << rule << '\n' << '\n';
  return out;
}

void Vantrel::printOptionParameters() const {
  std::ostream& out = std::cout;
  out << "\n ---------------------- THE PARAMETERS ----------------------------" << '\n';
  if (!options.treeFile.empty()) out << "The tree file is : " << options.treeFile << '\n';
  if (!options.seqFile.empty()) out << "The MSA file is : " << options.seqFile << '\n';
  if (!options.outDir.empty()) out << "The output directory is : " << options.outDir << '\n';
  if (options.referenceSeq != "none") out << "The reference sequence is : " << options.referenceSeq << '\n';
  // The echo has always left out WAG and cpREV45.
  if (options.model->name != "WAG" && options.model->name != "cpREV45")
    out << "probablistic_model = " << options.model->label << '\n';
  out << "number of discrete gamma categories = " << options.numberOfCategories << '\n';
  if (options.removeGapPositions) {
    out << " positions with gaps were removed from the analysis." << '\n';
    out << " the number of each position in the results refers to the gapless alignment." << '\n';
  } else {
    out << "(gaps characters were treated as missing data.)" << '\n';
  }
  out << "\n ---------------------- Chain Parameters ----------------------------" << '\n';
  out << " Number of burning steps is:" << options.burnInSteps << '\n';
  out << " Number of inference steps is:" << options.inferenceSteps << '\n';
  out << " calibration cycle every :" << options.calibrationCycle << '\n';
  out << " thinning:" << options.thinning << '\n';
  out << "\n -----------------------------------------------------------------" << '\n';
}

void Vantrel::getStartingSequenceData() {
  if (options.seqFile.empty()) errorMsg::reportError("Please give a sequence file name in the command line", 1);
  refuseDirectory(options.seqFile, "alignment file");
  std::ifstream in(options.seqFile);
  if (!in.is_open()) errorMsg::reportError("Could not open the alignment file " + options.seqFile, 1);

  seqAlphabet = modelTable::makeAlphabet(*options.model);

  sequenceContainer1G original =
      formatTable::find(options.seqInputFormat)->read(in, seqAlphabet.get(), options.seqFile);
  in.close();
  if (options.removeGapPositions) errorMsg::reportError("removeGaps currently not implemented", 1);
  // Gaps are converted before the alignment is stored, so the chains are built on the converted
  // data.
  original.changeGapsToMissingData();
  sequenceData = original;
}

void Vantrel::getStartingStochasticProcess() {
  process = modelTable::makeProcess(*options.model, gammaDistribution(1.0, 4));
}

void Vantrel::printRates() {
  std::ostream& out = *options.out;
  out << "# rates were created with Vantrel" << '\n';
  out << std::string(44, '+') << '\n';
  out << " average alpha is: " << chains->getAverageAlphaOverAllChains() << '\n';
  out << "#POS" << " " << "SEQ" << "   " << "SCORE" << '\n';
  const Vdouble rates = chains->getAverageRatesAllChains();
  const int referenceId = (options.referenceSeq == "none") ? 0 : sequenceData.getId(options.referenceSeq, true);
  const sequence& reference = sequenceData[referenceId];
  // One index reads both the rate and the reference's character, so rates must not be longer than
  // the alignment. Rows count from 1: index 0 is printed as position 1.
  for (std::size_t pos = 0; pos < rates.size(); ++pos) {
    // The reference's own character at the row's position.
    const int code = reference[static_cast<int>(pos)];
    out << pos + 1 << "    " << reference.getAlphabet()->fromInt(code) << "   " << rates[pos] << "\t" << '\n';
  }
  const double average = computeAverage(rates);
  const double deviation = computeStd(rates);
  // Rounding noise is hidden: an average of -3e-17 is printed as 0, and below a deviation of
  // 0.9999999999 as 1.
  out << "Average = " << ((average > -1e-9 && average < 1e-9) ? 0.0 : average) << '\n';
  out << "Standard Deviation = " << ((deviation > 0.999999999 && deviation < 1.000000001) ? 1.0 : deviation) << '\n';
  // A failed write may show only when the buffer is flushed, so the flush comes before the test.
  out.flush();
  if (!out) errorMsg::reportError("Could not write the rate report " + options.outDir + "quenby.txt", 1);
}
