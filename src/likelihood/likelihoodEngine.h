#ifndef VANTREL_LIKELIHOOD_LIKELIHOODENGINE_H
#define VANTREL_LIKELIHOOD_LIKELIHOODENGINE_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/definitions.h"
#include "likelihood/pruningKernel.h"
#include "likelihood/sitePatterns.h"
#include "models/stochasticProcess.h"
#include "sequences/sequenceContainer1G.h"
#include "trees/tree.h"

// The fast form of the likelihood functions of likelihoodComputation, with
// the same results bit for bit: the distinct columns are computed once, the
// transition matrices once per branch and category (not per position), the
// partial likelihoods of all patterns in one pass per node (pruningKernel),
// tips through a table of per-code sums, and results read back in position
// order. Partial likelihoods threatened by underflow are scaled by powers of
// two (see pruningKernel); results differ from the plain functions only where
// those would have fallen below 2^-256 at some node, and stay finite there.
//
// Once a caller has kept a state (keep(), as a chain does after every
// accepted move), whole-alignment evaluations keep the partial likelihoods
// of every inner node (all categories) in labelled buffers, up to two per
// node id: the kept state's and a candidate's. A label holds what determines
// the values exactly: the process, and per son its branch length and either
// its sequence (a leaf) or the label of the buffer it was computed from. A
// node whose label is unchanged since an earlier evaluation is not computed
// again, so a move that changes one branch or one interchange costs only the
// nodes on the path to the root, and a rejected candidate never overwrites
// the kept state. Until then (fitting a shape, one-off values) evaluations go
// one category at a time through one buffer per node.
//
// The engine keeps a pointer to the alignment given at construction, which
// must outlive it, and reuses its buffers from call to call. With the
// environment variable VANTREL_ENGINE set to "reference" (read once per
// process), every call forwards to the plain functions instead.
class likelihoodEngine {
public:
  struct options {
    bool tipLookup = true;  // tips through per-code sums; off: tips as ordinary buffers
    bool scaling = true;    // power-of-two scaling of small partial likelihoods
    bool reference = false; // forward every call to the plain functions
  };

  explicit likelihoodEngine(const sequenceContainer1G& sc);
  likelihoodEngine(const sequenceContainer1G& sc, const options& opt);
  // Buffers are owned per engine; copying one is never needed.
  likelihoodEngine(const likelihoodEngine&) = delete;
  likelihoodEngine& operator=(const likelihoodEngine&) = delete;
  likelihoodEngine(likelihoodEngine&&) = default;
  likelihoodEngine& operator=(likelihoodEngine&&) = default;
  virtual ~likelihoodEngine() = default;

  // The value of likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame.
  double treeLogLikelihood(const dendrix_v1_0_0::tree& et, const stochasticProcess& sp,
                           const Vdouble* weights = nullptr);

  // The buffers of the last treeLogLikelihood call become the ones that the
  // following calls never overwrite (until the next keep()).
  void keep();

  // L[pos][j] = the rate-form likelihoodComputation::getLofPos(pos, et, sc,
  // sp, rates[j]) for every position and rate, multiplied by 2^(256 e) with an
  // integer e >= 0 common to all rates of the position (e = 0 unless scaling
  // was needed), so that ratios between the rates of a position are exact.
  // A node whose partial likelihoods are all zero stops the program exactly
  // as the plain function does. L is resized as needed.
  void positionLikelihoods(const dendrix_v1_0_0::tree& et, const stochasticProcess& sp, const Vdouble& rates,
                           VVdouble& L);

  const sitePatterns& patterns() const { return _patterns; }

  // Inner-node buffers computed by whole-alignment evaluations so far (each
  // for every category): what the reuse of unchanged subtrees saves.
  std::uint64_t nodesComputed() const { return _serial; }

  // True when VANTREL_ENGINE is "reference".
  static bool referenceRequested();

private:
  // A node of the post-order traversal: its id, its sons' ids, the sequence
  // of a leaf (-1 for internal nodes) and its branch length.
  struct step {
    int nodeId;
    int seqId;
    double dis2father;
    std::vector<int> sons;
  };

  void mapTree(const dendrix_v1_0_0::tree& et);
  void prepareRelations(int n);
  double* matrixOf(int nodeId);
  // One full pass for one category with the matrices already in place; the
  // root likelihoods and scale counts go to slot `slot`. Returns true when
  // some pattern had a node with all-zero partial likelihoods.
  bool prune(int n, const stochasticProcess& sp, int slot);
  void ensureSlots(int slots);
  // The cached matrix of branch length t (upper triangle from the process,
  // lower by detailed balance) into m, from the memo when this length was
  // seen in one of the last few evaluations.
  // The tip table of leaf node `nodeId` (sequence seqId) for the branch
  // matrix `matrix`: per code used, the sums over the son's states.
  const double* fillTipTable(int nodeId, int seqId, int n, const double* matrix);
  void fillCachedMatrix(const stochasticProcess& sp, int n, double t, double* m) const;
  const double* cachedMatrix(const stochasticProcess& sp, int n, double t);
  // The whole-alignment value from the root likelihoods and scale counts of
  // every category (per pattern in _siteL and _siteScale).
  double sumPatternLogs(const stochasticProcess& sp, int categories, const Vdouble* weights);
  // The identity of the process for the buffer labels: equal for processes
  // that give every branch of every category the same matrix.
  std::uint64_t processIdentity(const stochasticProcess& sp, int n);
  // The tip partials of a sequence in buffer layout (zero scale counts).
  const double* leafBuffer(int seqId);
  // Brings the buffer of inner node `s` up to date for every category.
  void updateNode(const step& s, const stochasticProcess& sp, int n, std::uint64_t process);

  const sequenceContainer1G* _sc;
  options _options;
  sitePatterns _patterns;
  std::unordered_map<std::string, int> _idOfName;
  // Per sequence id: code index of every padded pattern, and the distinct
  // code indices it uses.
  std::vector<std::vector<int>> _tipCodes;
  std::vector<std::vector<int>> _codesUsed;
  std::vector<int> _codeOfIndex;
  // relation(code index, state), computed when first needed.
  std::vector<double> _relations;
  std::vector<char> _relationReady;
  int _relationStates = 0;

  std::vector<step> _order;
  std::vector<std::pair<const dendrix_v1_0_0::tree::TreeNode*, std::size_t>> _walk;
  std::vector<int> _leafSeq;  // per node id: the sequence of a leaf, -1 otherwise
  std::vector<double> _lengthOf;  // per node id: its branch length
  int _nodes = 0;
  int _rootId = -1;
  std::vector<double> _matrices;         // n * n per node id
  std::vector<std::vector<double>> _partials;  // per node id, buffer layout
  std::vector<std::vector<int>> _scales;       // per node id, per padded pattern
  std::vector<std::vector<double>> _tipTables; // per node id, code index * n + state
  std::vector<pruningKernel::son> _sons;
  std::vector<double> _freq;
  std::vector<std::vector<double>> _siteL;  // per slot, per pattern
  std::vector<std::vector<int>> _siteScale; // per slot, per pattern
  std::vector<double> _patternLog;

  // Matrices of recent whole-alignment evaluations, by the bits of their
  // branch length: an interchange keeps every length, so its candidate finds
  // all of them here. A matrix depends only on the length and the process's
  // accelerator, so the memo is emptied when the accelerator (or its value
  // at a probe length) changes.
  struct memoMatrix {
    std::vector<double> values;
    unsigned long lastUse = 0;
  };
  std::unordered_map<std::uint64_t, memoMatrix> _matrixMemo;
  std::vector<std::unordered_map<std::uint64_t, memoMatrix>::node_type> _spareMatrices;

  // The two labelled buffers of every node id (all categories, category k at
  // k * bufferSize), which of them the last evaluation used, and which one
  // keep() protects.
  struct labelledBuffer {
    std::vector<std::uint64_t> label;
    std::uint64_t serial = 0;
    std::vector<double> partials;
    std::vector<int> scales;
  };
  std::vector<labelledBuffer> _buffers;  // 2 per node id
  std::vector<int> _usedBuffer;          // per node id, -1 for leaves
  std::vector<int> _keptBuffer;          // per node id, -1 when none
  bool _reuse = false;                   // labelled buffers, from the first keep() on
  std::vector<std::uint64_t> _label;     // the label being looked up
  std::uint64_t _serial = 0;
  // Recently seen processes and their identities.
  struct processEntry {
    std::vector<std::uint64_t> signature;
    std::uint64_t identity = 0;
    unsigned long lastUse = 0;
  };
  std::vector<processEntry> _processes;
  std::vector<std::uint64_t> _signature;
  std::uint64_t _processCount = 0;
  std::vector<std::vector<double>> _leafBuffers;  // per sequence id
  std::vector<int> _zeroScales;
  std::vector<const double*> _sonMatrices;        // per son and category
  const void* _memoAccelerator = nullptr;
  double _memoProbe = -1.0;
  unsigned long _evaluation = 0;
};

#endif
