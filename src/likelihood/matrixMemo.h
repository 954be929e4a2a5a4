#ifndef VANTREL_LIKELIHOOD_MATRIXMEMO_H
#define VANTREL_LIKELIHOOD_MATRIXMEMO_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Transition matrices of recent evaluations, for one transition-probability
// provider at a time. A matrix depends only on its branch length and on the
// provider (pijAccelerator::identity(), which covers the model and its
// frequencies), so entries are keyed on the bits of the length within the
// provider whose identity was given last; another identity empties the memo.
// An interchange keeps every length, so its candidate finds all its matrices
// here.
//
// Each entry holds one n x n matrix, row-major. An entry not used in the last
// `kept` evaluations leaves the memo at the end of every kept-th evaluation;
// its storage is reused by later entries, so the memo allocates nothing once
// it has reached its working size. The entries are found through an open-
// addressing table of a power-of-two size (linear probing, at most half
// full), rebuilt whenever entries leave.
//
// The memo is also bounded by the evaluations' size: given the matrices one
// evaluation may use (a tree's branches times its categories), whenever it
// holds more than `limitSets` times that many at the end of an evaluation,
// the entries not used in the last two evaluations leave at once. Proposals
// that change every length (the tree length, alpha) would otherwise fill it
// with up to 2 x kept trees' matrices, which on thousands of taxa is
// gigabytes; the kept state's and the last candidates' stay.
class matrixMemo {
public:
  static constexpr unsigned long kept = 8;
  static constexpr std::size_t limitSets = 3;

  // Starts an evaluation with the matrices of the provider `identity`
  // (never parameterHash::unknown: a provider without identity is not
  // memoised); perEvaluation > 0: the matrices an evaluation may use.
  void beginEvaluation(std::uint64_t identity, std::size_t perEvaluation = 0);
  // The entry of length t (size doubles). fresh is set when the entry is
  // new and must be filled by the caller before it is read. The storage of
  // an entry stays where it is until the entry leaves the memo.
  double* entry(double t, std::size_t size, bool& fresh);
  // The entry of length t when the memo holds it (marked as used), else
  // null; nothing is added.
  const double* held(double t);
  // Ends the evaluation: every kept-th one evicts what it did not use.
  void endEvaluation();
  // Entries held.
  std::size_t size() const { return _live; }

private:
  struct memoMatrix {
    std::uint64_t key = 0;
    unsigned long lastUse = 0;
    std::vector<double> values;
  };
  std::size_t slotOf(std::uint64_t key) const;
  void rebuild(std::size_t slots);

  // Live entries first ([0, _live)), then spare ones whose storage is reused.
  std::vector<memoMatrix> _entries;
  std::size_t _live = 0;
  // Per slot: 0 when empty, else 1 + the index of its entry.
  std::vector<std::uint32_t> _slots;
  unsigned _shift = 64;
  std::uint64_t _identity = 0;
  unsigned long _evaluation = 0;
  std::size_t _limit = 0;  // 0: none
};

#endif
