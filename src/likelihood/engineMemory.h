#ifndef VANTREL_LIKELIHOOD_ENGINEMEMORY_H
#define VANTREL_LIKELIHOOD_ENGINEMEMORY_H

#include <cstddef>

// The memory one likelihoodEngine holds once a chain keeps its states,
// estimated from the sizes of the problem before anything is allocated
// (the sizes of partialStore, tipTables and matrixMemo, in bytes):
// - partials: the labelled buffers of the kept state and the candidates,
//   every category: one per inner node that is not a cherry (a tree of
//   `taxa` leaves has taxa - 2 inner nodes, of which a quarter are taken as
//   cherries, the share in trees drawn uniformly) plus the candidate pool
//   (partialStore::candidateLimit);
// - tipTables: per leaf and category the two kept tables and one without a
//   key, each `codes` x n doubles, and the leaves' codes per pattern;
// - matrices: the memo's n x n matrices of every branch and category of
//   four trees (the current one, and the lengths that proposals of the last
//   evaluations changed: a sixth of the proposals change every branch), and
//   the matrices of one category for evaluations that keep nothing;
// - work: the root likelihoods and scale counts of every category, the
//   threads' scratch and the alignment's patterns.
struct engineMemory {
  std::size_t partials = 0;
  std::size_t tipTables = 0;
  std::size_t matrices = 0;
  std::size_t work = 0;

  std::size_t total() const { return partials + tipTables + matrices + work; }

  // taxa >= 3 leaves, patterns >= 1, n states, categories >= 1 gamma
  // categories, codes distinct alphabet codes of the alignment, threads of
  // the engine. storedShare (0 .. 1]: the share of the kept state's buffers
  // held (1: every node that is not a cherry).
  // single: the partials in single precision (partialStore::bufferBytes).
  static engineMemory estimate(int taxa, int patterns, int n, int categories, int codes, int threads,
                               double storedShare = 1.0, bool single = false);
  // The bytes of one buffer of partial likelihoods (all categories).
  static std::size_t bufferBytes(int patterns, int n, int categories, bool single = false);
  // The share of the inner nodes but the cherries that keep a buffer in the
  // memory-saving mode of L levels (likelihoodEngine::options::savingLevels):
  // 1 without it; for L = 1, 2, 3 the shares 0.62, 0.36, 0.25, between those
  // of balanced trees (2/3, 2/7, 2/15) and of caterpillars (1/2, 1/3, 1/4),
  // and those the peaks of 100-taxon runs show (see bench/README.md).
  static double storedShare(int savingLevels);
};

#endif
