#include "control/simulationStudy.h"

#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "common/VantrelUtils.h"
#include "common/errorMsg.h"
#include "common/interruption.h"
#include "common/outputFile.h"
#include "common/progressSink.h"
#include "common/runLock.h"
#include "common/someUtil.h"
#include "common/zorRandom.h"
#include "control/Vantrel.h"
#include "control/VantrelOptions.h"
#include "control/inputChecks.h"
#include "control/outputDirectory.h"
#include "estimators/PosteriorKorlin.h"
#include "estimators/distanceTable.h"
#include "estimators/likeDist.h"
#include "models/gammaDistribution.h"
#include "models/modelTable.h"
#include "sequences/maseFormat.h"
#include "simulation/SimulateRates.h"
#include "simulation/simulateTree.h"
#include "trees/nj.h"

using dendrix_v1_0_0::tree;

std::string dirMSA;
std::string dirSimRates;

namespace {

const int NUMBER_OF_POSITIONS = 150;
const double SIMULATION_ALPHA = 1.0;
const std::string RATES_DISTRIBUTION_FILE = "Rates//500_SH2_34_forSimulationBayes.txt";

// A result file of the study, written under its temporary name (outputFile)
// until it is committed; it stops the program naming the file when it
// cannot be opened or written.
std::unique_ptr<outputFile> resultFile(const std::string& path) {
  return std::make_unique<outputFile>(path, "Could not open the file " + path + " for writing",
                                      "Could not write the file " + path);
}

// Ends the study after a SIGINT or SIGTERM, saying what was written; the
// results that follow `stage` keep their earlier files.
void stopIfInterrupted(const std::string& stage, bool simulationWritten) {
  if (!interruption::requested()) return;
  interruption::stop("vantrel: stopped by " + interruption::signalName() + " " + stage +
                     "; written: " + (simulationWritten ? "simulateMSA.txt and _simKorlin.txt" : "nothing") +
                     "; not written: " + (simulationWritten ? "" : "simulateMSA.txt, _simKorlin.txt, ") +
                     "the chains' files, quenby.txt, mlTree.txt, NJTreeRates.txt, modelTreeRates.txt and "
                     "comparison.txt (earlier files of these names are left as they were)");
}

// The simulated alignment names its sequences after the model tree's
// leaves, and the chains and estimators find sequences by name.
void checkLeafNames(const tree& modelTree, const std::string& fileName) {
  std::vector<const tree::TreeNode*> leaves;
  modelTree.getAllLeaves(leaves, modelTree.getRoot());
  std::set<std::string> names;
  for (const tree::TreeNode* leaf : leaves) {
    if (leaf->name().empty()) errorMsg::reportError("The model tree " + fileName + " has a leaf without a name", 1);
    if (!names.insert(leaf->name()).second)
      errorMsg::reportError("The model tree " + fileName + " names the leaf " + leaf->name() + " more than once", 1);
  }
}

bool isDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string createOutputDirectories() {
  makeOutputDirectory("Runs", "Nov17_1.0Alpha_6Tree");
  const std::string base = std::string("Runs//") + "Nov17_1.0Alpha_6Tree";
  makeOutputDirectory(base, "msa");
  dirMSA = base + "//msa";
  makeOutputDirectory(base, "simRates");
  dirSimRates = base + "//simRates";
  makeOutputDirectory(base, "BayesRates");
  return base;
}

Vdouble produceSimulationRatesAndMSA(int numPositions, double alpha, tree& modelTree, stochasticProcess* sp,
                                     alphabet* alph, std::string msaFile, std::string ratesFile) {
  const gammaDistribution distribution(alpha, 24);
  const std::unique_ptr<outputFile> msaOut = resultFile(msaFile);
  const std::unique_ptr<outputFile> ratesOut = resultFile(ratesFile);
  SimulateRates simulator(modelTree, RATES_DISTRIBUTION_FILE, 2, *sp, alph);
  // The simulator writes into memory; the files are then written and checked
  // here, where their names are known.
  std::ostringstream msaText;
  std::ostringstream ratesText;
  simulator.generateSequencesToMsaFile(numPositions, msaText, ratesText, SimulateRates::DISTRIBUTION_CATEGORIES,
                                       &distribution);
  msaOut->stream() << msaText.str();
  ratesOut->stream() << ratesText.str();
  msaOut->commit();
  ratesOut->commit();
  return simulator.simulatedRates;
}

tree getNJtree(sequenceContainer1G& sc, stochasticProcess* sp) {
  const likeDist distanceMethod(20, *sp, 0.01, 2.0);
  VVdouble table;
  std::vector<std::string> names;
  giveDistanceTable(&distanceMethod, sc, table, names, nullptr);
  return NJalg::computeNJtree(table, names);
}

int runSimulationStudy(int argc, char** argv) { return runSimulationStudy(argc, argv, NUMBER_OF_POSITIONS); }

int runSimulationStudy(int argc, char** argv, int numPositions) {
  printTime(std::cerr);
  zorRandom::r = 2;
  const std::string base = createOutputDirectories();
  const std::string msaFile = dirMSA + "//" + "simulateMSA.txt";
  const std::string ratesFile = dirSimRates + "//" + "_simKorlin.txt";

  // The study model: JTT and a discrete gamma of shape 1 with 4 categories.
  const modelEntry& studyModel = modelTable::modelNamed("JTT");
  std::unique_ptr<alphabet> alph = modelTable::makeAlphabet(studyModel);
  const std::unique_ptr<stochasticProcess> studyProcess =
      modelTable::makeProcess(studyModel, gammaDistribution(1.0, 4));

  // Locks the output directory (-o) and opens the report; the help (-h)
  // ends the program here, before any lock is taken.
  VantrelOptions options(argc, argv);

  // The study folder is locked too, and every result file of the study is
  // opened under its temporary name now, before the long work, so that a
  // second run, a missing folder or a read-only disk stops the study at
  // once. The results replace their earlier files only when the whole study
  // is complete.
  if (!isDirectory(base))
    errorMsg::reportError("The study folder " + base +
                              " could not be made: the folder Runs must exist in the working directory",
                          1);
  const runLock studyLock(runLock::folderLockPath(base), "the folder " + base);
  const std::string mlTreeFile = base + "//" + "mlTree.txt";
  const std::string njRatesFile = base + "//" + "NJTreeRates.txt";
  const std::string modelRatesFile = base + "//" + "modelTreeRates.txt";
  const std::string comparisonFile = base + "//comparison.txt";
  const std::unique_ptr<outputFile> mlTreeOut = resultFile(mlTreeFile);
  const std::unique_ptr<outputFile> njRatesOut = resultFile(njRatesFile);
  const std::unique_ptr<outputFile> modelRatesOut = resultFile(modelRatesFile);
  const std::unique_ptr<outputFile> comparisonOut = resultFile(comparisonFile);

  inputChecks::checkStudyInputs(options, numPositions, msaFile, RATES_DISTRIBUTION_FILE, *studyProcess, alph.get(),
                                std::cerr);

  if (!options.treeFile.empty()) refuseDirectory(options.treeFile, "tree file");
  tree modelTree(options.treeFile);
  simulateTree::checkBranchLengths(modelTree);
  checkLeafNames(modelTree, options.treeFile);

  stopIfInterrupted("before the simulation", false);
  const Vdouble simulatedRates = produceSimulationRatesAndMSA(numPositions, SIMULATION_ALPHA, modelTree,
                                                              studyProcess.get(), alph.get(), msaFile, ratesFile);
  stopIfInterrupted("after the simulation", true);

  Vantrel driver(options);
  driver.run();
  stopIfInterrupted("during the MCMC chains", true);

  std::ifstream msaIn(msaFile);
  sequenceContainer1G alignment = maseFormat::read(msaIn, alph.get());
  msaIn.close();

  const tree njTree = getNJtree(alignment, studyProcess.get());
  njTree.output(mlTreeOut->stream(), tree::PHYLIP_TREE, false);
  mlTreeOut->flush();
  stopIfInterrupted("during the neighbour-joining tree", true);

  // The estimators' progress goes to standard error.
  streamSink estimatorProgress(std::cerr);
  PosteriorKorlin njEstimate(njTree, alph.get(), alignment, studyProcess.get(), &estimatorProgress);
  const Vdouble njRates = njEstimate.findRates(true, options.numberOfCategories, true);
  njEstimate.printRates(njRatesOut->stream());
  njRatesOut->flush();
  stopIfInterrupted("during the estimate on the neighbour-joining tree", true);

  PosteriorKorlin modelEstimate(modelTree, alph.get(), alignment, studyProcess.get(), &estimatorProgress);
  const Vdouble modelRates = modelEstimate.findRates(true, SIMULATION_ALPHA, options.numberOfCategories, true);
  modelEstimate.printRates(modelRatesOut->stream());
  modelRatesOut->flush();
  stopIfInterrupted("during the estimate on the model tree", true);

  const double modelCorrelation = VantrelUtils::calcCorrelationCoefficient(simulatedRates, modelRates);
  const double mcmcCorrelation =
      VantrelUtils::calcCorrelationCoefficient(simulatedRates, driver.chains->getAverageRatesAllChains());
  const double njCorrelation = VantrelUtils::calcCorrelationCoefficient(simulatedRates, njRates);

  const int otus = alignment.numberOfSeqs();
  std::ostream& comparisonText = comparisonOut->stream();
  comparisonText << "inference" << '\t' << "OTU_num" << '\t' << "alpha" << '\t' << "correlation" << '\n';
  comparisonText << "model" << '\t' << otus << '\t' << SIMULATION_ALPHA << '\t' << modelCorrelation << '\n';
  comparisonText << "mcmc" << '\t' << otus << '\t' << driver.chains->getAverageAlphaOverAllChains() << '\t'
                 << mcmcCorrelation << '\n';
  comparisonText << "NJ" << '\t' << otus << '\t' << njEstimate.getAlpha() << '\t' << njCorrelation << '\n';
  comparisonOut->flush();
  stopIfInterrupted("before the results were written", true);

  // The study is complete: every result replaces its earlier file.
  driver.commitResults();
  mlTreeOut->commit();
  njRatesOut->commit();
  modelRatesOut->commit();
  comparisonOut->commit();

  std::cout << '\n' << "The simulation study is complete; the comparison is in " << comparisonFile << '\n';
  return 0;
}
