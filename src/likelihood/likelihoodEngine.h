#ifndef VANTREL_LIKELIHOOD_LIKELIHOODENGINE_H
#define VANTREL_LIKELIHOOD_LIKELIHOODENGINE_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/definitions.h"
#include "likelihood/pruningKernel.h"
#include "likelihood/sitePatterns.h"
#include "models/stochasticProcess.h"
#include "sequences/sequenceContainer1G.h"
#include "trees/tree.h"

// The fast form of the likelihood functions of likelihoodComputation, with
// the same results bit for bit: the distinct columns are computed once, the
// transition matrices once per branch and category (not per position), tips
// through a table of per-code sums, and results read back in position order.
// Partial likelihoods threatened by underflow are scaled by powers of two
// (see pruningKernel); results differ from the plain functions only where
// those would have fallen below 2^-256 at some node, and stay finite there.
//
// Subtree classes: below a node, many columns agree on the leaves of its
// subtree, and their partial likelihoods at the node are then the same. Each
// inner node keeps the classes of the columns that agree below it (in order
// of first appearance) and computes one partial likelihood per class; its
// father computes the sum over states of each son once per class of that son
// and multiplies the sums of the sons (in son order) per class of its own.
// Every value is obtained by the same operations in the same order as in the
// plain recursion, only fewer times.
//
// Reuse: the classes of every node id, and its partial likelihoods (all
// categories), are kept in two labelled buffers each. A label holds what
// determines the contents exactly: for classes, the sons' sequences or class
// labels; for partial likelihoods, the process, and per son its branch
// length and its sequence or the label of its buffer. A node whose label is
// unchanged since an earlier evaluation is not computed again, so a move that
// changes one branch or makes one interchange costs only the nodes on the
// path to the root, and a move of lengths or shape keeps every class. keep()
// marks the buffers of the last whole-alignment evaluation as the state to
// return to (the chain's current state): later evaluations never overwrite
// them.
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
  // A node of the post-order traversal: its id, its sons' ids and the
  // sequence of a leaf (-1 for internal nodes).
  struct step {
    int nodeId;
    int seqId;
    std::vector<int> sons;
  };
  // The column classes below one node: class of every pattern, and for each
  // class (padded to whole blocks) the class of each son, son after son.
  struct classBuffer {
    std::vector<std::uint64_t> label;
    std::uint64_t serial = 0;
    unsigned long lastUse = 0;
    int classes = 0;
    std::vector<int> classOf;
    std::vector<int> sonClasses;  // [son * padded classes + class]
  };
  // The partial likelihoods of one node per class, category k at
  // k * bufferSize(classes), and their scale counts.
  struct labelledBuffer {
    std::vector<std::uint64_t> label;
    std::uint64_t serial = 0;
    unsigned long lastUse = 0;
    bool allZero = false;
    std::vector<double> partials;
    std::vector<int> scales;
  };
  // The sums over states of one son, per class of the son: in buffer layout
  // (blocked) or one row of n per class (tip tables); the son's class of
  // every class of its father (padded), and the son's scale counts per class.
  struct sonSums {
    const double* values = nullptr;
    bool blocked = true;
    const int* classOf = nullptr;
    const int* scale = nullptr;
  };
  // parent(u, c) = 1.0 times, son after son, the son's sum at its class of
  // u; then the scaling of pruningKernel. Returns true when some class below
  // `classes` has every state exactly 0.
  static bool multiplySums(int n, int classes, const sonSums* sons, int sonCount, bool scaling, double* parent,
                           int* parentScale);
  // How the matrices of one evaluation are made.
  enum class form { cached, rate };

  void mapTree(const dendrix_v1_0_0::tree& et);
  void prepareRelations(int n);
  void checkMemo(const stochasticProcess& sp, int n);
  const double* cachedMatrix(const stochasticProcess& sp, int n, double t);
  // The identity of the process and form for the buffer labels: equal for
  // evaluations that give every branch of every category the same matrix.
  std::uint64_t processIdentity(const stochasticProcess& sp, int n, form f, const Vdouble* rates);
  // The tip partials of a sequence for every pattern, in buffer layout.
  const double* leafBuffer(int seqId);
  // The tip partials of every code index, in buffer layout (class = code).
  const double* codeBuffer();
  int pick(int first, const std::vector<int>& kept, std::size_t id, unsigned long lastFirst,
           unsigned long lastSecond) const;
  const classBuffer& classesOf(const step& s);
  // Brings the buffer of inner node s up to date; returns it.
  const labelledBuffer& updateNode(const step& s, const stochasticProcess& sp, int n, int categories,
                                   std::uint64_t process, form f, const Vdouble* rates);
  // One evaluation of every node; root likelihoods and scale counts per
  // pattern into _siteL and _siteScale. Returns true when some node had all-zero
  // partial likelihoods for some pattern.
  bool evaluate(const stochasticProcess& sp, int n, int categories, form f, const Vdouble* rates);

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
  std::vector<int> _leafSeq;      // per node id: the sequence of a leaf, -1 otherwise
  std::vector<double> _lengthOf;  // per node id: its branch length
  int _nodes = 0;
  int _rootId = -1;
  std::vector<double> _freq;
  std::vector<std::vector<double>> _siteL;  // per category, per pattern
  std::vector<std::vector<int>> _siteScale; // per category, per pattern
  std::vector<double> _rootL;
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
  const void* _memoAccelerator = nullptr;
  double _memoProbe = -1.0;
  unsigned long _evaluation = 0;

  std::vector<classBuffer> _classBuffers;  // 2 per node id
  std::vector<labelledBuffer> _buffers;    // 2 per node id
  std::vector<int> _usedClasses, _usedBuffer;  // per node id, -1 for leaves
  std::vector<int> _keptClasses, _keptBuffer;  // per node id, -1 when none
  std::vector<std::uint64_t> _label;           // the label being looked up
  std::uint64_t _serial = 0;
  std::uint64_t _classSerial = 0;
  std::unordered_map<std::uint64_t, int> _classIds;
  std::vector<int> _combined, _representative;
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
  std::vector<double> _codeBuffer;
  std::vector<int> _zeroScales;
  // Per son of the node being computed: its matrix, its per-class sums, and
  // the tip tables per leaf node id.
  std::vector<std::vector<double>> _sonMatrix;
  std::vector<std::vector<double>> _sonSums;
  std::vector<std::vector<int>> _sumScratch;
  std::vector<std::vector<double>> _tipTables;
  std::vector<sonSums> _sums;
  std::vector<pruningKernel::son> _sons;
};

#endif
