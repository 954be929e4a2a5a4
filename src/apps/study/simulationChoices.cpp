#include "apps/study/simulationChoices.h"

#include <sstream>

#include "common/errorMsg.h"
#include "simulation/randomTree.h"
#include "trees/newickText.h"

namespace {

std::string shortNumber(double x) {
  std::ostringstream text;
  text << x;  // the default format: %g
  return text.str();
}

std::string charactersName(modelAlphabet characters) {
  return characters == modelAlphabet::nucleotides ? "nucleotides" : "amino acids";
}

}  // namespace

std::string randomTreeName(const studyOptions& options) {
  std::string name = (options.deathRate == 0.0 ? "yule" : "bd") + std::to_string(options.randomTaxa) + "-L" +
                     shortNumber(options.treeLength);
  if (options.deathRate != 0.0) name += "-d" + shortNumber(options.deathRate);
  return name;
}

dendrix_v1_0_0::tree drawRandomTree(const studyOptions& options) {
  return randomTree::draw(options.randomTaxa, options.treeLength, options.deathRate);
}

std::string newickText(const dendrix_v1_0_0::tree& t) { return dendrix_v1_0_0::newickText::of(t, 10) + "\n"; }

const modelEntry& simulationModel(const studyOptions& options, const modelEntry& inference) {
  if (options.simModel.empty()) return inference;
  const modelEntry* entry = modelTable::findModel(options.simModel);
  if (entry == nullptr)
    errorMsg::reportError("Unknown simulation model " + options.simModel + " (--sim-model): the models are " +
                              modelTable::modelNames(),
                          1);
  if (entry->characters != inference.characters)
    errorMsg::reportError("The simulation model " + std::string(entry->name) + " (--sim-model) is a model of " +
                              charactersName(entry->characters) + " and the inference model " +
                              std::string(inference.name) + " of " + charactersName(inference.characters) +
                              ": they must describe the same characters",
                          1);
  return *entry;
}
