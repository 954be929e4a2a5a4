#include "likelihood/matrixMemo.h"

#include <cstring>
#include <iterator>
#include <utility>

void matrixMemo::beginEvaluation(std::uint64_t identity) {
  if (identity != _identity) {
    _entries.clear();
    _identity = identity;
  }
  ++_evaluation;
}

double* matrixMemo::entry(double t, std::size_t size, bool& fresh) {
  std::uint64_t key = 0;
  std::memcpy(&key, &t, sizeof key);
  const auto found = _entries.find(key);
  if (found != _entries.end()) {
    found->second.lastUse = _evaluation;
    fresh = false;
    return found->second.values.data();
  }
  // A node of an evicted matrix is filled again: no allocation once the
  // memo has reached its working size.
  memoMatrix* slot = nullptr;
  if (_spare.empty()) {
    slot = &_entries[key];
  } else {
    auto node = std::move(_spare.back());
    _spare.pop_back();
    node.key() = key;
    slot = &_entries.insert(std::move(node)).position->second;
  }
  slot->values.resize(size);
  slot->lastUse = _evaluation;
  fresh = true;
  return slot->values.data();
}

void matrixMemo::endEvaluation() {
  if (_evaluation % kept != 0) return;
  for (auto it = _entries.begin(); it != _entries.end();) {
    if (_evaluation - it->second.lastUse < kept) {
      ++it;
      continue;
    }
    const auto next = std::next(it);
    _spare.push_back(_entries.extract(it));
    it = next;
  }
}
