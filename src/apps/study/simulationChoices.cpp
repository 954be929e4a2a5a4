/*
 * Names a study's random model tree, draws it and turns trees into Newick text; the name and the
 * draw use the same three options.
 */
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

}  // namespace

std::string randomTreeName(const studyOptions& options) {
  std::string name = (options.deathRate == 0.0 ? "yule" : "bd") + std::to_string(options.randomTaxa) + "-L" +
                     shortNumber(options.treeLength);
  // 16 taxa, length 2.5 and death rate 0.5 give bd16-L2.5-d0.5; %g keeps six significant digits.
  if (options.deathRate != 0.0) name += "-d" + shortNumber(options.deathRate);
  return name;
}

dendrix_v1_0_0::tree drawRandomTree(const studyOptions& options) {
  return randomTree::draw(options.randomTaxa, options.treeLength, options.deathRate);
}

std::string newickText(const dendrix_v1_0_0::tree& t) { return dendrix_v1_0_0::newickText::of(t, 10) + "\n"; }
