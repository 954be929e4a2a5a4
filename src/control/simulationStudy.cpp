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
#include "common/progressSink.h"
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

// Opens a result file for writing (truncating it) or stops the program
// naming it.
void openOrStop(std::ofstream& stream, const std::string& path) {
  stream.open(path, std::ios::out | std::ios::trunc);
  if (!stream.is_open()) errorMsg::reportError("Could not open the file " + path + " for writing", 1);
}

// Closes a finished result file; a failed write stops the program.
void closeOrStop(std::ofstream& stream, const std::string& path) {
  stream.flush();
  const bool written = static_cast<bool>(stream);
  stream.close();
  if (!written || stream.fail()) errorMsg::reportError("Could not write the file " + path, 1);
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
  std::ofstream msaOut;
  openOrStop(msaOut, msaFile);
  std::ofstream ratesOut;
  openOrStop(ratesOut, ratesFile);
  SimulateRates simulator(modelTree, RATES_DISTRIBUTION_FILE, 2, *sp, alph);
  // The simulator writes into memory; the files are then written and checked
  // here, where their names are known.
  std::ostringstream msaText;
  std::ostringstream ratesText;
  simulator.generateSequencesToMsaFile(numPositions, msaText, ratesText, SimulateRates::DISTRIBUTION_CATEGORIES,
                                       &distribution);
  msaOut << msaText.str();
  ratesOut << ratesText.str();
  closeOrStop(msaOut, msaFile);
  closeOrStop(ratesOut, ratesFile);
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

  VantrelOptions options(argc, argv);

  // Every result file of the study is opened now, before the long work, so
  // that a missing folder or a read-only disk stops the study at once.
  if (!isDirectory(base))
    errorMsg::reportError("The study folder " + base +
                              " could not be made: the folder Runs must exist in the working directory",
                          1);
  const std::string mlTreeFile = base + "//" + "mlTree.txt";
  const std::string njRatesFile = base + "//" + "NJTreeRates.txt";
  const std::string modelRatesFile = base + "//" + "modelTreeRates.txt";
  const std::string comparisonFile = base + "//comparison.txt";
  std::ofstream mlTreeOut, njRatesOut, modelRatesOut, comparisonOut;
  openOrStop(mlTreeOut, mlTreeFile);
  openOrStop(njRatesOut, njRatesFile);
  openOrStop(modelRatesOut, modelRatesFile);
  openOrStop(comparisonOut, comparisonFile);

  inputChecks::checkStudyInputs(options, numPositions, msaFile, RATES_DISTRIBUTION_FILE, *studyProcess, alph.get(),
                                std::cerr);

  if (!options.treeFile.empty()) refuseDirectory(options.treeFile, "tree file");
  tree modelTree(options.treeFile);
  simulateTree::checkBranchLengths(modelTree);
  checkLeafNames(modelTree, options.treeFile);

  const Vdouble simulatedRates = produceSimulationRatesAndMSA(numPositions, SIMULATION_ALPHA, modelTree,
                                                              studyProcess.get(), alph.get(), msaFile, ratesFile);

  Vantrel driver(options);
  driver.run();

  std::ifstream msaIn(msaFile);
  sequenceContainer1G alignment = maseFormat::read(msaIn, alph.get());
  msaIn.close();

  const tree njTree = getNJtree(alignment, studyProcess.get());
  njTree.output(mlTreeOut, tree::PHYLIP_TREE, false);
  closeOrStop(mlTreeOut, mlTreeFile);

  // The estimators' progress goes to standard error.
  streamSink estimatorProgress(std::cerr);
  PosteriorKorlin njEstimate(njTree, alph.get(), alignment, studyProcess.get(), &estimatorProgress);
  const Vdouble njRates = njEstimate.findRates(true, options.numberOfCategories, true);
  njEstimate.printRates(njRatesOut);
  closeOrStop(njRatesOut, njRatesFile);

  PosteriorKorlin modelEstimate(modelTree, alph.get(), alignment, studyProcess.get(), &estimatorProgress);
  const Vdouble modelRates = modelEstimate.findRates(true, SIMULATION_ALPHA, options.numberOfCategories, true);
  modelEstimate.printRates(modelRatesOut);
  closeOrStop(modelRatesOut, modelRatesFile);

  const double modelCorrelation = VantrelUtils::calcCorrelationCoefficient(simulatedRates, modelRates);
  const double mcmcCorrelation =
      VantrelUtils::calcCorrelationCoefficient(simulatedRates, driver.chains->getAverageRatesAllChains());
  const double njCorrelation = VantrelUtils::calcCorrelationCoefficient(simulatedRates, njRates);

  const int otus = alignment.numberOfSeqs();
  comparisonOut << "inference" << '\t' << "OTU_num" << '\t' << "alpha" << '\t' << "correlation" << '\n';
  comparisonOut << "model" << '\t' << otus << '\t' << SIMULATION_ALPHA << '\t' << modelCorrelation << '\n';
  comparisonOut << "mcmc" << '\t' << otus << '\t' << driver.chains->getAverageAlphaOverAllChains() << '\t'
                << mcmcCorrelation << '\n';
  comparisonOut << "NJ" << '\t' << otus << '\t' << njEstimate.getAlpha() << '\t' << njCorrelation << '\n';
  closeOrStop(comparisonOut, comparisonFile);

  std::cout << '\n' << "The simulation study is complete; the comparison is in " << comparisonFile << '\n';
  return 0;
}
