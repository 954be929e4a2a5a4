#ifndef VANTREL_LIKELIHOOD_PARTIALSTORE_H
#define VANTREL_LIKELIHOOD_PARTIALSTORE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "likelihood/pruningKernel.h"
#include "likelihood/treeMapping.h"

// The partial likelihoods of the inner nodes between and during evaluations,
// and the policy that decides how many categories an evaluation computes at
// once.
//
// Buffers are in the kernel's layout (pruningKernel), 64-byte aligned: per
// category bufferSize(patterns, n) doubles and paddedPatterns(patterns)
// scale counts. In single precision (singlePrecision()) a buffer holds, per
// category, bufferSize(patterns, n) floats and one exponent per padded
// pattern besides the scale counts (pruningKernel::storeSingle), half the
// memory; the engine then computes in double from the values loaded back.
//
// - oneCategory: the policy of callers that never keep a state (fitting a
//   shape, one-off values, the rate-form positions). Evaluations go one
//   category at a time; every node is computed, into the engine's scratch
//   only: the store holds nothing.
// - keptStates: from the first keep() on, for whole-alignment evaluations.
//   Buffers holding all categories (category k at k * bufferSize) are taken
//   from one pool: at most one per node id for the kept state, and the
//   candidates of the nodes an evaluation computes, up to
//   candidateLimit() buffers beyond one per node. Each buffer carries a
//   label that holds what determines its values exactly: the process
//   identity (stochasticProcess::identity()), and per son its branch length
//   and either its sequence (a leaf) or the serial of the buffer it was
//   computed from. A node whose label matches a buffer of that node is not
//   computed again, so a move that changes one branch or one interchange
//   costs only the nodes on the path to the root. A cherry (an inner node
//   whose sons are all leaves) has no buffer: it costs no more to compute
//   than to read back, so it is computed whenever its father is (and when
//   it is the root), and its father's label holds, in place of its serial,
//   its sons' sequences and branch lengths. A new candidate goes to a
//   buffer that neither holds a kept state nor serves the evaluation in
//   progress; when the pool is full, it goes to the node's own kept buffer
//   (or another node's that the evaluation has not used), whose kept values
//   are then dropped and computed again when next needed. Values are thus
//   always those of their labels; a rejected move that changed more nodes
//   than the pool holds costs the recomputation of the dropped ones later.
//   keep() makes the buffers of the last evaluation the kept ones and
//   returns the others to the pool. An unknown process identity matches
//   nothing.
class partialStore {
public:
  enum class policy { oneCategory, keptStates };

  // Candidate buffers beyond one per node id: limit >= 0 fixes their number;
  // automaticCandidates (the default) allows max(ceil(nodes / 6), as many
  // as fit in candidateBytes), never more than one per node.
  static constexpr int automaticCandidates = -1;
  static constexpr std::size_t candidateBytes = std::size_t{64} << 20;
  // savingLevels: 0 keeps a buffer for every inner node but the cherries;
  // L >= 1 is the memory-saving mode (see unstored()).
  // single: values stored as floats with per-pattern exponents.
  explicit partialStore(int candidateLimit = automaticCandidates, int savingLevels = 0, bool single = false)
      : _candidateSetting(candidateLimit), _savingLevels(savingLevels), _single(single) {}
  bool singlePrecision() const { return _single; }
  // The bytes of one buffer of `categories` categories whose each holds
  // `size` values and `padded` scale counts.
  static std::size_t bufferBytes(int categories, std::size_t size, std::size_t padded, bool single);

  // The policy of whole-alignment evaluations: keptStates once keep() was
  // called, oneCategory before.
  policy wholeAlignmentPolicy() const { return _keeping ? policy::keptStates : policy::oneCategory; }
  // Categories computed together under policy p.
  static int blockSize(policy p, int categories) { return p == policy::keptStates ? categories : 1; }

  // Sizes the buffers of an evaluation under policy p of `categories`
  // categories of n states over the mapped tree.
  void beginEvaluation(policy p, const treeMapping& map, int patterns, int n, int categories);
  // Whether inner node s is a cherry.
  static bool cherry(const treeMapping::step& s, const treeMapping& map);
  // Under keptStates, whether inner node nodeId has no buffer and is
  // computed whenever its father is (and when it is the root), from the
  // last beginEvaluation. Without memory saving these are the cherries. In
  // the memory-saving mode of L levels a node has no buffer when the chain
  // of nodes without buffers it would end (itself and, below it, an inner
  // son without one, and so on) is at most L long: the cherries, and above
  // them every level that keeps the recomputation of a computed node's sons
  // within L levels. The rule depends on a node's subtree only, so a move
  // changes it only on the path it recomputes anyway; the values are the
  // same bits as with every buffer kept.
  bool unstored(int nodeId) const { return _unstored[static_cast<std::size_t>(nodeId)] != 0; }
  int savingLevels() const { return _savingLevels; }
  // Under keptStates, for an inner node s that is not a cherry: the buffer
  // its partials are to be written to, for the block of categories in
  // progress (category k of the block at k * size()), or nullptr when a
  // buffer labelled exactly so exists (it is then the one read for s).
  // In single precision the buffer holds floats (category k at k * size()
  // floats) and `exponents`, when given, is set to its exponents (category
  // k at k * paddedPatterns).
  double* target(const treeMapping::step& s, const treeMapping& map, std::uint64_t process, int*& scales,
                 std::int16_t** exponents = nullptr);
  // The partials and scale counts of an inner node with a buffer, nodeId,
  // for category k of the block in progress (keptStates); in single
  // precision its floats and exponents instead of partials().
  const double* partials(int nodeId, int k) const;
  const int* scales(int nodeId, int k) const;
  const float* singlePartials(int nodeId, int k) const;
  const std::int16_t* exponents(int nodeId, int k) const;
  // Zero scale counts for the padded patterns (those of a leaf).
  const int* zeroScales() const { return _zeroScales.data(); }
  std::size_t size() const { return _size; }

  // The buffers of the last keptStates evaluation become the kept ones, the
  // others free for candidates. The first call only switches whole-alignment
  // evaluations to keptStates: the state of the last evaluation is found in
  // labelled buffers after its next evaluation.
  void keep();

  // Labelled buffers computed so far (each for every category; cherries
  // have none).
  std::uint64_t computed() const { return _serial; }
  // keptStates buffers allocated, and the most the current tree may have
  // (one per inner node that is not a cherry, plus the candidates).
  std::size_t buffersHeld() const { return _slots.size(); }
  std::size_t bufferLimit() const { return _nodes + _candidateLimit; }
  std::size_t candidateLimit() const { return _candidateLimit; }

private:
  struct labelledBuffer {
    std::vector<std::uint64_t> label;
    std::uint64_t serial = 0;  // 0: holds nothing
    int node = -1;             // the node id whose values it holds
    int keptBy = -1;           // the node id whose kept state it is, or -1
    std::uint64_t usedIn = 0;  // the last evaluation that read or wrote it
    pruningKernel::alignedBuffer partials;  // doubles, or in single precision floats two to a double
    std::vector<int> scales;
    std::vector<std::int16_t> exponents;  // single precision only
  };

  // A buffer for a new candidate of node id (see the class comment).
  int candidateBuffer(std::size_t id);
  // Records that the buffer now holds values of the node.
  void assign(int buffer, int node);
  // Appends to _label what the values of the unstored inner node sonId are
  // made of: its sons' labels and lengths, those without a buffer in turn.
  void appendUnstored(int sonId, const treeMapping& map);

  policy _policy = policy::oneCategory;
  bool _keeping = false;
  int _candidateSetting;
  int _savingLevels = 0;
  bool _single = false;
  std::vector<char> _unstored;  // per node id
  std::vector<int> _chain;      // per node id: the chain of unstored nodes it ends (0: a buffer or a leaf)
  std::size_t _candidateLimit = 0;
  std::size_t _nodes = 0;
  std::size_t _size = 0;
  std::size_t _padded = 0;
  int _categories = 0;
  // keptStates: the pool, and per node id the buffer the last evaluation
  // used (-1 for leaves) and the one holding its kept state (-1 when none).
  std::vector<labelledBuffer> _slots;
  std::vector<int> _usedBuffer;
  std::vector<int> _keptBuffer;
  // Per node id, the buffers holding its values (kept or candidates); and
  // the buffers free at the start of the evaluation, taken from the back.
  std::vector<std::vector<int>> _buffersOfNode;
  std::vector<int> _free;
  std::vector<std::uint64_t> _label;  // the label being looked up
  std::uint64_t _serial = 0;
  std::uint64_t _evaluation = 0;
  std::vector<int> _zeroScales;
};

#endif
