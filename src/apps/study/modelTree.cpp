/*
 * Turns a tree file into a model tree that the simulation can use, or stops with an error that
 * names the file and the cause. The path is checked first, then the parsed tree's size and branch
 * lengths, and last its leaf names, which are changed in place in the tree that is returned. Notes
 * about extra trees and renamed leaves go to standard error after these checks.
 */
#include "apps/study/modelTree.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <vector>

#include "common/errorMsg.h"
#include "sampler/posteriorState.h"
#include "trees/treeUtil.h"
#include "trees/userTreeReader.h"

using dendrix_v1_0_0::tree;

// The header states the limit as a plain number; the build stops here if the sampler's own limit
// moves away from it.
static_assert(longestModelBranch == posteriorState::maxBranchLength);

namespace {

// Stream formatting keeps small values readable: -1e-09 stays "-1e-09", where std::to_string would
// give "-0.000000".
std::string shown(double x) {
  std::ostringstream text;
  text << x;
  return text.str();
}


// Replaces one for one, tabs included, so two blanks in a row become two underscores. The cast is
// needed because isspace is undefined for negative char values.
std::string withUnderscores(std::string name) {
  for (char& c : name)
    if (std::isspace(static_cast<unsigned char>(c)) != 0) c = '_';
  return name;
}

}  // namespace

tree readModelTree(const std::string& fileName) {
  std::error_code error;
  if (std::filesystem::is_directory(fileName, error))
    errorMsg::reportError("The tree file " + fileName + " is a directory, not a file", 1);
  {
    std::ifstream probe(fileName);
    if (!probe.is_open()) errorMsg::reportError("Could not open the tree file " + fileName, 1);
  }
  dendrix_v1_0_0::userTreeReader::details found;
  tree modelTree = dendrix_v1_0_0::userTreeReader::read(fileName, &found);
  if (modelTree.getLeavesNum() < 3)
    errorMsg::reportError("The tree file " + fileName + " has " + std::to_string(modelTree.getLeavesNum()) +
                              " leaves: a study needs a tree of at least 3 leaves",
                          1);
  std::vector<tree::TreeNode*> nodes;
  modelTree.getAllNodes(nodes, modelTree.getRoot());
  std::map<int, tree::TreeNode*> byId;
  for (tree::TreeNode* node : nodes) byId[node->id()] = node;
  // Must come before the loop below, which takes any length under 0 to mean that the file gave
  // none.
  if (!found.negativeLengths.empty()) {
    const tree::TreeNode* node = byId.at(found.negativeLengths.front());
    errorMsg::reportError("The tree file " + fileName + " has the negative branch length " +
                              shown(node->dis2father()) + " (" + dendrix_v1_0_0::branchDescription(node) +
                              "): the simulation needs lengths of 0 or more",
                          1);
  }
  for (const tree::TreeNode* node : nodes) {
    // The root has no father, hence no branch to check.
    if (node->isRoot()) continue;
    if (node->dis2father() < 0.0)
      errorMsg::reportError(
          "The tree file " + fileName + " has a branch without a length: the simulation needs a length on every branch",
          1);
    if (node->dis2father() > longestModelBranch)
      errorMsg::reportError("The tree file " + fileName + " has the branch length " + shown(node->dis2father()) +
                                " (" + dendrix_v1_0_0::branchDescription(node) + "): the simulation takes lengths up to " +
                                shown(longestModelBranch) + " expected substitutions per site",
                            1);
  }
  // Names for the PHYLIP file of the simulated alignment.
  std::map<std::string, std::string> renamed;
  std::map<std::string, std::string> original;
  for (tree::TreeNode* node : nodes) {
    if (!node->isLeaf()) continue;
    const std::string name = withUnderscores(node->name());
    // emplace keeps the earlier entry, so on a clash it->second is the first leaf's name as read:
    // "Homo sapiens" followed by "Homo_sapiens" is refused, as are two identical names.
    const auto [it, fresh] = original.emplace(name, node->name());
    if (!fresh)
      errorMsg::reportError("The tree file " + fileName + " names the leaves \"" + it->second + "\" and \"" +
                                node->name() + "\", which are one name (" + name +
                                ") once blanks are written as underscores for the PHYLIP alignment",
                            1);
    if (name != node->name()) {
      // Recorded before setName, while the node still has its old name.
      renamed.emplace(node->name(), name);
      node->setName(name);
    }
  }
  if (found.trees > 1)
    std::cerr << "vantrel-study: " << fileName << " holds " << found.trees << " trees; the first is the model tree\n";
  // The example shown is the first in the map's sorted order, not in file order.
  if (!renamed.empty())
    std::cerr << "vantrel-study: " << renamed.size() << " leaf name" << (renamed.size() == 1 ? "" : "s")
              << " of " << fileName << " with blanks, written with underscores (PHYLIP names hold no blanks): \""
              << renamed.begin()->first << "\" as " << renamed.begin()->second << (renamed.size() > 1 ? ", ..." : "")
              << '\n';
  return modelTree;
}
