#ifndef VANTREL_LIKELIHOOD_PARTIALSTORE_H
#define VANTREL_LIKELIHOOD_PARTIALSTORE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "likelihood/treeMapping.h"

// The partial likelihoods of the inner nodes between and during evaluations,
// and the policy that decides how many categories an evaluation computes at
// once.
//
// Buffers are in the kernel's layout (pruningKernel): per category
// bufferSize(patterns, n) doubles and paddedPatterns(patterns) scale counts.
//
// - oneCategory: the policy of callers that never keep a state (fitting a
//   shape, one-off values, the rate-form positions). Evaluations go one
//   category at a time through one buffer per node id, which holds the
//   category being computed; nothing is labelled and every node is computed.
// - keptStates: from the first keep() on, for whole-alignment evaluations.
//   Every node id has up to two labelled buffers holding all categories
//   (category k at k * bufferSize): the kept state's and a candidate's. A
//   label holds what determines the values exactly: the process identity
//   (stochasticProcess::identity()), and per son its branch length and
//   either its sequence (a leaf) or the serial of the buffer it was computed
//   from. A node whose label matches one of its buffers is not computed
//   again, so a move that changes one branch or one interchange costs only
//   the nodes on the path to the root; the kept buffer is never overwritten,
//   so a rejected candidate leaves the kept state whole. An unknown process
//   identity matches nothing.
class partialStore {
public:
  enum class policy { oneCategory, keptStates };

  // The policy of whole-alignment evaluations: keptStates once keep() was
  // called, oneCategory before.
  policy wholeAlignmentPolicy() const { return _keeping ? policy::keptStates : policy::oneCategory; }
  // Categories computed together under policy p.
  static int blockSize(policy p, int categories) { return p == policy::keptStates ? categories : 1; }

  // Sizes the buffers of an evaluation under policy p of `categories`
  // categories of n states over the mapped tree.
  void beginEvaluation(policy p, const treeMapping& map, int patterns, int n, int categories);
  // The buffer the partials of inner node s are to be written to, for the
  // block of categories in progress (category k of the block at k * size()),
  // or nullptr when, under keptStates, a buffer labelled exactly so exists
  // (it is then the one read for s).
  double* target(const treeMapping::step& s, const treeMapping& map, std::uint64_t process, int*& scales);
  // The partials and scale counts of inner node nodeId for category k of the
  // block in progress.
  const double* partials(int nodeId, int k) const;
  const int* scales(int nodeId, int k) const;
  // Zero scale counts for the padded patterns (those of a leaf).
  const int* zeroScales() const { return _zeroScales.data(); }
  std::size_t size() const { return _size; }

  // The buffers of the last keptStates evaluation become the ones that later
  // evaluations never overwrite (until the next keep()). The first call only
  // switches whole-alignment evaluations to keptStates: the state of the last
  // evaluation is found in labelled buffers after its next evaluation.
  void keep();

  // Labelled buffers computed so far (each for every category).
  std::uint64_t computed() const { return _serial; }

private:
  struct labelledBuffer {
    std::vector<std::uint64_t> label;
    std::uint64_t serial = 0;
    std::vector<double> partials;
    std::vector<int> scales;
  };

  policy _policy = policy::oneCategory;
  bool _keeping = false;
  std::size_t _size = 0;
  std::size_t _padded = 0;
  int _categories = 0;
  // oneCategory: per node id, one category.
  std::vector<std::vector<double>> _partials;
  std::vector<std::vector<int>> _scales;
  // keptStates: two per node id, which one the last evaluation used (-1 for
  // leaves) and which one keep() protects (-1 when none).
  std::vector<labelledBuffer> _buffers;
  std::vector<int> _usedBuffer;
  std::vector<int> _keptBuffer;
  std::vector<std::uint64_t> _label;  // the label being looked up
  std::uint64_t _serial = 0;
  std::vector<int> _zeroScales;
};

#endif
