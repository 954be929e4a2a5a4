// The targets of the tree walks: a tree that the reader of model trees
// accepts, simulated along, copied, written and rebuilt by neighbour joining.
// An input with NUL bytes describes a tree too deep to write by hand (see
// readerTargets.h), so that a few bytes reach the depths the reader accepts.
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "estimators/distanceTable.h"
#include "estimators/likeDist.h"
#include "fuzzStop.h"
#include "models/gammaDistribution.h"
#include "models/nucJC.h"
#include "models/stochasticProcess.h"
#include "models/trivialAccelerator.h"
#include "readerTargets.h"
#include "sequences/nucleotide.h"
#include "simulation/simulateTree.h"
#include "trees/nj.h"
#include "trees/readTree.h"
#include "trees/tree.h"

namespace {

using dendrix_v1_0_0::tree;

void require(bool condition) {
  if (!condition) std::abort();
}

// The expanded text stays just above the reader's limit: longer would only
// be refused as too large.
constexpr std::size_t EXPANDED_LIMIT = dendrix_v1_0_0::MAX_TREE_TEXT_LENGTH + 16;

std::string expandedTree(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (input.find('\0') == std::string::npos) return input;
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t stop = input.find('\0', start);
    pieces.push_back(input.substr(start, stop == std::string::npos ? std::string::npos : stop - start));
    if (stop == std::string::npos) break;
    start = stop + 1;
  }
  pieces.resize(6);
  std::size_t count = 0;
  for (const char c : pieces[0]) {
    if (c < '0' || c > '9') break;
    count = count * 10 + static_cast<std::size_t>(c - '0');
    if (count > EXPANDED_LIMIT) break;
  }
  const std::size_t fixed = pieces[1].size() + pieces[3].size() + pieces[5].size();
  const std::size_t repeated = pieces[2].size() + pieces[4].size();
  if (fixed >= EXPANDED_LIMIT) count = 0;
  if (repeated > 0 && count > (EXPANDED_LIMIT - fixed) / repeated) count = (EXPANDED_LIMIT - fixed) / repeated;
  std::string text = pieces[1];
  text.reserve(fixed + count * repeated);
  for (std::size_t i = 0; i < count; ++i) text += pieces[2];
  text += pieces[3];
  for (std::size_t i = 0; i < count; ++i) text += pieces[4];
  text += pieces[5];
  return text;
}

// The tree as the study reads a model tree (without a file: the same text
// reader and naming). False when the reader refused the text.
bool readModelTree(const std::uint8_t* data, std::size_t size, tree& t) {
  const std::string text = expandedTree(data, size);
  return fuzzStop::run([&] {
    std::istringstream in(text);
    t.readPhylipTreeTopology(in);
    t.create_names_to_internal_nodes();
  });
}

std::string newickText(const tree& t, bool withInternalNames) {
  std::ostringstream out;
  t.output(out, tree::PHYLIP_TREE, withInternalNames);
  return out.str();
}

std::vector<const tree::TreeNode*> nodesOf(const tree& t) {
  std::vector<const tree::TreeNode*> nodes;
  t.getAllNodes(nodes, t.getRoot());
  return nodes;
}

// Every branch gets a length the simulator takes: missing, negative and
// absurd lengths become 0.1.
void makeLengthsSimulable(tree& t) {
  std::vector<tree::nodeP> nodes;
  t.getAllNodes(nodes, t.getRoot());
  for (tree::nodeP node : nodes) {
    if (node->isRoot()) continue;
    const double length = node->dis2father();
    if (!(length >= 0.0 && length <= 10.0)) node->setDisToFather(0.1);
  }
}

struct jcProcess {
  nucleotide alph;
  nucJC model;
  trivialAccelerator accelerator{&model};
  gammaDistribution dist{1.0, 2};
  stochasticProcess process{&dist, &accelerator};
};

const jcProcess& jc() {
  static const jcProcess fixture;
  return fixture;
}

// Simulates positions along t; the leaves' sequences, one per leaf.
sequenceContainer1G simulateAlong(tree& t, int positions) {
  makeLengthsSimulable(t);
  simulateTree simulator(t, jc().process, &jc().alph);
  simulator.generate_seqWithRateVector(Vdouble(static_cast<std::size_t>(positions), 1.0), positions);
  sequenceContainer1G leaves = simulator.toSeqDataWithoutInternalNodes();
  std::vector<const tree::TreeNode*> treeLeaves;
  t.getAllLeaves(treeLeaves, t.getRoot());
  require(leaves.numberOfSeqs() == static_cast<int>(treeLeaves.size()));
  for (const sequence& seq : leaves) require(seq.seqLen() == positions);
  return leaves;
}

// Neighbour joining costs the cube of the leaves: larger trees are walked
// by the other targets.
constexpr int NJ_MOST_LEAVES = 48;

}  // namespace

void readerTargets::walkSimulate(const std::uint8_t* data, std::size_t size) {
  tree t;
  if (!readModelTree(data, size, t)) return;
  fuzzStop::run([&] { simulateAlong(t, 3); });
}

void readerTargets::walkCopy(const std::uint8_t* data, std::size_t size) {
  tree t;
  if (!readModelTree(data, size, t)) return;
  const std::string original = newickText(t, true);
  const std::size_t nodeCount = nodesOf(t).size();
  {
    tree copy(t);
    require(newickText(copy, true) == original && nodesOf(copy).size() == nodeCount);
    tree assigned;
    assigned = copy;
    tree moved(std::move(copy));
    require(newickText(moved, true) == original && newickText(assigned, true) == original);
    assigned = moved;  // onto a tree of the same size: nodes reused
    require(newickText(assigned, true) == original);
  }
  require(newickText(t, true) == original);
}

void readerTargets::walkWrite(const std::uint8_t* data, std::size_t size) {
  tree t;
  if (!readModelTree(data, size, t)) return;
  std::ostringstream tables;
  t.output(tables, tree::ANCESTOR_TREE, true);
  t.output(tables, tree::ANCESTORID_TREE, false);
  const std::string written = newickText(t, false);
  // Written lengths read back as written when they are finite and short in
  // fixed notation; then the text read back writes the same text again
  // (unless the written text, with its six decimals per length, has grown
  // past the reader's limit).
  if (written.size() > dendrix_v1_0_0::MAX_TREE_TEXT_LENGTH) return;
  for (const tree::TreeNode* node : nodesOf(t)) {
    if (!node->isRoot() && !(std::fabs(node->dis2father()) < 1e15)) return;
  }
  tree again;
  std::vector<std::uint8_t> bytes(written.begin(), written.end());
  require(readModelTree(bytes.data(), bytes.size(), again));
  require(newickText(again, false) == written);
}

void readerTargets::walkNJ(const std::uint8_t* data, std::size_t size) {
  tree t;
  if (!readModelTree(data, size, t)) return;
  if (t.getLeavesNum() > NJ_MOST_LEAVES) return;
  fuzzStop::run([&] {
    // Fewer positions along trees of many nodes: the cost of a large tree
    // lies in the simulation, which walkSimulate covers.
    sequenceContainer1G leaves = simulateAlong(t, t.getNodesNum() > 10000 ? 4 : 20);
    const likeDist distance(4, jc().process, 0.01, 2.0);
    VVdouble table;
    std::vector<std::string> names;
    giveDistanceTable(&distance, leaves, table, names, nullptr);
    const tree nj = NJalg::computeNJtree(table, names);
    const std::size_t n = names.size();
    std::vector<const tree::TreeNode*> njLeaves;
    nj.getAllLeaves(njLeaves, nj.getRoot());
    require(njLeaves.size() == n);
    if (n >= 3) require(nodesOf(nj).size() == 2 * n - 2);
    const tree copy(nj);
    require(newickText(copy, true) == newickText(nj, true));
  });
}
