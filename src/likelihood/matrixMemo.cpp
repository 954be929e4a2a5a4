/*
 * Finds matrices by the bits of a branch length: a hash gives a slot in _slots, and the slot gives
 * an index into _entries. beginEvaluation must run before any lookup, since it creates the table
 * that the lookups probe. During the evaluation, entry() and held() stamp what they find with the
 * evaluation counter, and endEvaluation judges the age of an entry by that stamp.
 */
#include "likelihood/matrixMemo.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr std::size_t firstSlots = 64;

}  // namespace

std::size_t matrixMemo::slotOf(std::uint64_t key) const {
  // Fibonacci hashing: the high bits of key times 2^64 / golden ratio.
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> _shift);
}

void matrixMemo::rebuild(std::size_t slots) {
  _slots.assign(slots, 0);
  _shift = 64;
  // Leaves log2(slots) bits of the product: 64 slots give a shift of 58, so slotOf yields 0 to 63.
  for (std::size_t s = slots; s > 1; s /= 2) --_shift;
  const std::size_t mask = slots - 1;
  for (std::size_t e = 0; e < _live; ++e) {
    std::size_t s = slotOf(_entries[e].key);
    while (_slots[s] != 0) s = (s + 1) & mask;
    _slots[s] = static_cast<std::uint32_t>(e + 1);
  }
}

void matrixMemo::beginEvaluation(std::uint64_t identity, std::size_t perEvaluation) {
  _limit = limitSets * perEvaluation;
  // The empty test matters on first use, when an identity of 0 would equal the initial _identity
  // and leave no table.
  if (identity != _identity || _slots.empty()) {
    _live = 0;
    rebuild(std::max(firstSlots, _slots.size()));
    _identity = identity;
  }
  ++_evaluation;
}

double* matrixMemo::entry(double t, std::size_t size, bool& fresh) {
  std::uint64_t key = 0;
  std::memcpy(&key, &t, sizeof key);
  const std::size_t mask = _slots.size() - 1;
  std::size_t s = slotOf(key);
  for (; _slots[s] != 0; s = (s + 1) & mask) {
    memoMatrix& found = _entries[_slots[s] - 1];
    if (found.key == key) {
      found.lastUse = _evaluation;
      fresh = false;
      return found.values.data();
    }
  }
  // A spare entry's storage is filled again: no allocation once the memo
  // has reached its working size. Moving entries keeps their storage.
  if (_live == _entries.size()) _entries.emplace_back();
  memoMatrix& slot = _entries[_live];
  ++_live;
  slot.key = key;
  slot.lastUse = _evaluation;
  slot.values.resize(size);
  _slots[s] = static_cast<std::uint32_t>(_live);
  // With 64 slots the 33rd entry doubles the table, so a probe meets an empty slot and ends. Only
  // _slots changes, so the reference to the entry stays valid.
  if (2 * _live > _slots.size()) rebuild(2 * _slots.size());
  fresh = true;
  return slot.values.data();
}

const double* matrixMemo::held(double t) {
  std::uint64_t key = 0;
  std::memcpy(&key, &t, sizeof key);
  const std::size_t mask = _slots.size() - 1;
  for (std::size_t s = slotOf(key); _slots[s] != 0; s = (s + 1) & mask) {
    memoMatrix& found = _entries[_slots[s] - 1];
    if (found.key == key) {
      found.lastUse = _evaluation;
      return found.values.data();
    }
  }
  return nullptr;
}

void matrixMemo::endEvaluation() {
  const bool full = _limit > 0 && _live > _limit;
  if (_evaluation % kept != 0 && !full) return;
  const unsigned long within = full ? 2 : kept;
  std::size_t live = 0;
  for (std::size_t e = 0; e < _live; ++e) {
    if (_evaluation - _entries[e].lastUse < within) {
      // Swapping, not overwriting, leaves the dropped entry's storage behind the live ones for
      // reuse.
      if (e != live) std::swap(_entries[e], _entries[live]);
      ++live;
    }
  }
  if (live == _live) return;
  _live = live;
  // Entries have changed index, and clearing single slots would break probe chains.
  rebuild(_slots.size());
}
