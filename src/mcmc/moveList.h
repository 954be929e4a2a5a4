#ifndef VANTREL_MCMC_MOVELIST_H
#define VANTREL_MCMC_MOVELIST_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "mcmc/Proposal.h"

// The weighted moves of a chain.
//
// Two orders matter and they differ, so the list keeps both:
//  - the list order, in which calibration visits the moves and the burn-in
//    summary reports them;
//  - the draw layout: the table of slots, one per unit of weight, laid out
//    move by move in increasing drawRank. Each step draws one slot uniformly
//    (a single giveUniformIndex over the table's size).
// Adding a move is one Proposal class and one entry in standard().
class moveList {
public:
  struct entry {
    std::unique_ptr<Proposal> move;
    int weight;    // slots in the draw table (0: never drawn, still calibrated and reported)
    int drawRank;  // the place of its slots in the draw layout
  };

  // Entries in list order; drawRanks must be distinct and weights not
  // negative, with a positive total.
  explicit moveList(std::vector<entry> entries);
  moveList(const moveList&) = delete;
  moveList& operator=(const moveList&) = delete;
  moveList(moveList&&) noexcept = default;
  moveList& operator=(moveList&&) noexcept = default;

  // The moves of vantrel's chain, in list order: alpha (weight 2), local
  // branch (0), global branch (5), NNI (3); drawn from a table laid out local,
  // global, alpha, NNI.
  static moveList standard();

  std::size_t size() const { return _entries.size(); }
  Proposal& operator[](std::size_t i) { return *_entries[i].move; }
  const Proposal& operator[](std::size_t i) const { return *_entries[i].move; }
  // The move of the given log name; null when there is none.
  const Proposal* find(const std::string& logName) const;

  // One draw: the move of a uniformly drawn slot.
  Proposal& draw();
  // The draw table, by the moves' log names.
  std::vector<std::string> slotNames() const;
  // Every move's notes go to this sink.
  void setNotes(progressSink& notes);

private:
  std::vector<entry> _entries;
  std::vector<Proposal*> _slots;
};

#endif
