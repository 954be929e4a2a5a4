#ifndef VANTREL_LIKELIHOOD_LIKELIHOODENGINE_H
#define VANTREL_LIKELIHOOD_LIKELIHOODENGINE_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/definitions.h"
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
// The engine coordinates the parts that do the work: the tree's post-order
// (treeMapping), the leaves' tables (tipTables), the memo of transition
// matrices (matrixMemo) and the partial likelihoods (partialStore). Every
// evaluation goes through one pipeline: for each block of categories the
// store's policy gives, every inner node in post-order is computed from its
// sons' buffers and the branch matrices of a matrix source, then the root's
// likelihoods are taken. Whole-alignment values take their matrices from
// the process (upper triangle, lower by detailed balance), through the memo
// once a state is kept; the rate-form positionLikelihoods evaluates every
// entry directly for the length rate * d.
//
// Once a caller has kept a state (keep(), as a chain does after every
// accepted move), whole-alignment evaluations keep the partial likelihoods
// of every inner node (all categories) in labelled buffers, the kept state's
// and the candidates of the nodes the last evaluations changed (a pool of a
// sixth of the inner nodes, or more where buffers are small), so that a move
// recomputes only the nodes whose label changed (see partialStore; a node
// whose sons are all leaves keeps no buffer and is computed with its
// father). Until then (fitting a shape, one-off values) evaluations go one
// category at a time and keep nothing. Matrices
// and buffers are keyed on the process's content hash
// (stochasticProcess::identity()), so a model changed in place is never
// answered with stale values.
//
// Threads: the patterns are cut into fixed blocks of options::blockPatterns
// (the boundaries depend on the alignment only). For each block of
// categories, the nodes to compute and their sons' matrices and tip tables
// are made on the calling thread; then every pair of a category and a
// pattern block is one task, which runs the category's whole list of nodes
// in post-order and the root's likelihoods on the block's patterns, the
// tasks spread over options::threads threads. Every pattern's arithmetic,
// its scaling included, is the same whatever the block or thread, and
// everything summed over patterns is summed afterwards on the calling thread
// in position order, so the results are the same bits for every number of
// threads. Few patterns and many categories still give many tasks.
//
// The engine keeps a pointer to the alignment given at construction, which
// must outlive it, and reuses its buffers from call to call. The path is
// chosen at construction: with options::reference, or the environment
// variable VANTREL_ENGINE set to "reference" (read once per process), every
// call forwards to the plain functions instead. The fast path runs the
// kernel's widest build for the processor, or the one VANTREL_KERNEL names
// (pruningKernel::activeInstructionSet); all give the same bits.
class likelihoodEngine {
public:
  struct options {
    bool tipLookup = true;  // tips through per-code sums; off: tips as ordinary buffers
    bool scaling = true;    // power-of-two scaling of small partial likelihoods
    bool reference = false; // forward every call to the plain functions
    // Threads that compute the pattern blocks of each node (the calling
    // thread and threads - 1 of the engine's own); 1: the calling thread only.
    int threads = 1;
    // Patterns of one block b, taken up to a positive multiple of
    // pruningKernel::laneWidth: the blocks are [0, b), [b, 2b), ... over the
    // alignment's patterns. 280 is 35 lane blocks, which the eight-lane
    // kernel takes five at a time.
    int blockPatterns = 280;
    // The tasks of a block of categories are spread over the threads only
    // when they cost at least this many multiply-adds in all (n^2 per
    // pattern, category and son of every node computed); below it the
    // calling thread runs them alone.
    double threadedWork = 1.0e7;
    // Candidate buffers of partial likelihoods beyond the kept state's (see
    // partialStore): -1 chooses their number from the tree and the size of
    // a buffer; a number >= 0 fixes it.
    int candidateBuffers = -1;
    // The memory-saving mode (partialStore::unstored): 0 keeps a buffer of
    // partial likelihoods for every inner node but the cherries; L >= 1
    // none for chains of up to L inner nodes, which are recomputed with
    // their fathers. The results are the same bits.
    int savingLevels = 0;
    // Single-precision storage of the kept partial likelihoods (half their
    // memory): every inner node's values, whether stored or not, are rounded
    // to floats with a power-of-two exponent per pattern
    // (pruningKernel::storeSingle), and the arithmetic stays in double, so
    // that the results do not depend on which nodes are stored (the
    // memory-saving mode still gives the same bits) but differ from those
    // in double by the rounding (bench/README.md gives the differences).
    bool singlePrecision = false;
  };

  explicit likelihoodEngine(const sequenceContainer1G& sc);
  likelihoodEngine(const sequenceContainer1G& sc, const options& opt);
  // With the alignment's patterns made once for every engine of it (the
  // chains of a run): they are read only, never copied. They must be
  // sitePatterns(sc).
  likelihoodEngine(const sequenceContainer1G& sc, std::shared_ptr<const sitePatterns> patterns, const options& opt);
  // Buffers are owned per engine; copying one is never needed.
  likelihoodEngine(const likelihoodEngine&) = delete;
  likelihoodEngine& operator=(const likelihoodEngine&) = delete;
  likelihoodEngine(likelihoodEngine&&) noexcept;
  likelihoodEngine& operator=(likelihoodEngine&&) noexcept;
  virtual ~likelihoodEngine();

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
  // Both paths scale alike (the reference path through
  // likelihoodComputation::getLofPosScaled) and give the same bits. A rate at
  // which the column's probability is 0 (a variable column at a rate so small
  // that its transition probabilities round to the identity) gives 0; only a
  // column whose probability is 0 at every rate stops the program, with the
  // plain function's diagnostic of its all-zero node. L is resized as needed.
  void positionLikelihoods(const dendrix_v1_0_0::tree& et, const stochasticProcess& sp, const Vdouble& rates,
                           VVdouble& L);

  // L[pos][k] = the likelihood of position pos in category k of sp (the
  // branch lengths scaled by sp.rates(k), not weighted by sp.ratesProb(k)),
  // exactly as treeLogLikelihood computes it, multiplied by 2^(256 e) with an
  // integer e >= 0 common to all categories of the position, so that ratios
  // between the categories of a position are exact. Returns the value of
  // treeLogLikelihood. The evaluation is treeLogLikelihood's: once a state is
  // kept, a call on the kept tree and process finds every inner node in the
  // kept buffers and computes only the root's likelihoods. L is resized as
  // needed.
  double categoryLikelihoods(const dendrix_v1_0_0::tree& et, const stochasticProcess& sp, VVdouble& L);
  // The same with one row per pattern (patterns()) instead of per position:
  // L[pattern] is the row of every position of that pattern, bit for bit.
  double patternCategoryLikelihoods(const dendrix_v1_0_0::tree& et, const stochasticProcess& sp, VVdouble& L);

  const sitePatterns& patterns() const;

  // Inner-node buffers computed by whole-alignment evaluations with a kept
  // state so far (each for every category): what the reuse of unchanged
  // subtrees saves.
  std::uint64_t nodesComputed() const;
  // Buffers of partial likelihoods held for whole-alignment evaluations
  // with a kept state (each for every category), and the most the last
  // evaluation's tree may have: one per inner node plus the candidates.
  std::size_t partialBuffersHeld() const;
  std::size_t partialBufferLimit() const;

  // True when the engine forwards every call to the plain functions.
  bool usesReferencePath() const;

  // True when VANTREL_ENGINE is "reference".
  static bool referenceRequested();

  // The implementation chosen at construction (see likelihoodEngine.cpp).
  class implementation;

private:
  std::unique_ptr<implementation> _impl;
};

#endif
