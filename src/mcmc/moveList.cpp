/*
 * Turns weighted moves into a flat table of pointers, so that a draw is one uniform index. The
 * constructor checks the entries and fills the table; draw and slotNames read it, while find and
 * setNotes walk the entries and so also reach moves of weight 0. The entries own the moves, and
 * the table's pointers stay valid when the list itself is moved.
 */
#include "mcmc/moveList.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <utility>

#include "common/errorMsg.h"
#include "common/zorRandom.h"
#include "mcmc/ProposeAlpha.h"
#include "mcmc/ProposeGlobalBranch.h"
#include "mcmc/ProposeLocalBranch.h"
#include "mcmc/ProposeNNI.h"

moveList::moveList(std::vector<entry> entries) : _entries(std::move(entries)) {
  std::vector<std::size_t> layout(_entries.size());
  std::iota(layout.begin(), layout.end(), std::size_t{0});
  // Indices are sorted, not entries, so the list order survives.
  std::sort(layout.begin(), layout.end(),
            [this](std::size_t a, std::size_t b) { return _entries[a].drawRank < _entries[b].drawRank; });
  std::set<int> ranks;
  for (const std::size_t i : layout) {
    const entry& e = _entries[i];
    if (e.move == nullptr || e.weight < 0 || !ranks.insert(e.drawRank).second)
      errorMsg::reportError("a move of the chain is missing, has a negative weight or shares its draw rank", 1);
    // In standard(), global branch fills slots 0 to 4, alpha 5 and 6, NNI 7 to 9; local branch
    // gets none.
    _slots.insert(_slots.end(), static_cast<std::size_t>(e.weight), e.move.get());
  }
  if (_slots.empty()) errorMsg::reportError("total proposals probability is not 1.0 in initProposalProbs()", 1);
}

moveList moveList::standard() {
  std::vector<entry> entries;
  entries.push_back({std::make_unique<ProposeAlpha>(), 2, 2});
  entries.push_back({std::make_unique<ProposeLocalBranch>(), 0, 0});
  entries.push_back({std::make_unique<ProposeGlobalBranch>(), 5, 1});
  entries.push_back({std::make_unique<ProposeNNI>(), 3, 3});
  return moveList(std::move(entries));
}

const Proposal* moveList::find(const std::string& logName) const {
  for (const entry& e : _entries) {
    if (e.move->getLogName() == logName) return e.move.get();
  }
  return nullptr;
}

// A move comes up with probability weight over total weight, 5/10 for global branch in standard().
Proposal& moveList::draw() {
  return *_slots[static_cast<std::size_t>(zorRandom::giveUniformIndex(static_cast<int>(_slots.size())))];
}

std::vector<std::string> moveList::slotNames() const {
  std::vector<std::string> names;
  for (const Proposal* move : _slots) names.push_back(move->getLogName());
  return names;
}

void moveList::setNotes(progressSink& notes) {
  for (entry& e : _entries) e.move->setNotes(notes);
}
