#ifndef VANTREL_SIMULATION_SIMULATETREE_H
#define VANTREL_SIMULATION_SIMULATETREE_H

#include <vector>

#include "common/definitions.h"
#include "models/stochasticProcess.h"
#include "sequences/alphabet.h"
#include "sequences/sequence.h"
#include "sequences/sequenceContainer1G.h"
#include "trees/tree.h"

// Evolves an alignment down a fixed tree.
//
// The root's character at every position is drawn uniformly over the
// alphabet's states (whatever the process's frequencies), or, with
// rootDraw::frequencies, from the process's stationary frequencies (one
// fraction per position, by roulette wheel), so that every node's sequence
// follows the model's frequencies. Each other node,
// visited in pre-order (a node's whole sequence before its first son, sons in
// the order of their list), takes at position i the character drawn from the
// row of its father's character in P(rates[i] * branch length), the
// transition probabilities of the process's pijAccelerator. All draws come
// from zorRandom, one fraction per try of the roulette wheel, so the order of
// nodes and positions above fixes which draw each character receives.
//
// Characters are the alphabet codes 0 .. size - 1, size being the alphabet
// size the pijAccelerator reports. The process and the alphabet are
// observers and must outlive the simulator.
class simulateTree {
public:
  enum class rootDraw { uniform, frequencies };

  // Copies t; every branch (each node but the root) must have a length of 0
  // or more, otherwise the program stops naming the node.
  simulateTree(const dendrix_v1_0_0::tree& t, const stochasticProcess& sp, const alphabet* alph,
               rootDraw root = rootDraw::uniform);
  virtual ~simulateTree() = default;

  // Simulates seqLength positions, position i with the rate rates[i]; rates
  // must hold at least seqLength values.
  void generate_seqWithRateVector(const Vdouble& rates, int seqLength);
  // The root's sequence: one draw per position (uniform, or from the
  // frequencies).
  void generateRootSeq(int seqLength);
  // The sequence of top, then of every node below it in pre-order (without
  // recursion: any depth the tree reader accepts).
  void generateSubtreeSeqs(const Vdouble& rates, int seqLength, dendrix_v1_0_0::tree::TreeNode* top);
  // A character for a son whose father holds letterInFatherNode, over a
  // branch of the given length, by roulette wheel over the father's row of
  // P(length). Each try draws one fraction; after 100000 tries without a
  // character (a row summing to less than one) the program stops. pos is
  // not used.
  int giveRandomChar(int letterInFatherNode, double length, int pos) const;
  // The sequences of the leaves (nodes without sons, and a root with one
  // son), in order of node id, named after the leaf and with its id.
  sequenceContainer1G toSeqDataWithoutInternalNodes() const;

  // Stops the program when a node other than the root has a negative length
  // (the reader's -1 for a branch written without one).
  static void checkBranchLengths(const dendrix_v1_0_0::tree& t);

  // The largest number of fractions drawn for one character.
  static constexpr int maxRouletteTries = 100000;

private:
  std::vector<sequence> simulatedSequences;  // one per node, at its id
  dendrix_v1_0_0::tree modelTree;
  const stochasticProcess* process;
  const alphabet* seqAlphabet;
  rootDraw rootCharacters = rootDraw::uniform;
};

#endif
