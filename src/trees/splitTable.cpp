/*
 * Tallies how often each bipartition of a fixed leaf set occurs over many trees. Adding a tree
 * turns the leaf set below each branch into a bitset, flips it where needed so that both sides of
 * a branch share one key, and adds to that key's entry in a hash map. Lookup applies the same
 * flip, so it must stay in step with counting. Listing sorts the map's entries, and the checkpoint
 * is written from that listing, so hash order never reaches the output.
 */
#include "trees/splitTable.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "common/checkpointFile.h"
#include "common/errorMsg.h"

namespace dendrix_v1_0_0 {

std::size_t splitTable::hash::operator()(const bits& b) const {
  std::uint64_t h = 0x9e3779b97f4a7c15ULL;
  for (const std::uint64_t w : b) {
    h ^= w + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  }
  return static_cast<std::size_t>(h);
}

// The word count rounds up: 64 names take one word, 65 take two. It is computed from the member,
// not the moved-from parameter, which relies on _names being declared before _words.
splitTable::splitTable(std::vector<std::string> names) : _names(std::move(names)), _words((_names.size() + 63) / 64) {
  for (std::size_t i = 0; i < _names.size(); ++i) {
    if (!_index.emplace(_names[i], static_cast<int>(i)).second)
      errorMsg::reportError("split table: the leaf name " + _names[i] + " is given twice");
  }
}

int splitTable::leafIndex(const std::string& name) const {
  const auto found = _index.find(name);
  if (found == _index.end()) errorMsg::reportError("split table: a tree has the unknown leaf " + name);
  return found->second;
}

// Takes the side by value because it may be flipped in place before serving as the key.
void splitTable::count(bits side, double length) {
  if (!side.empty() && (side[0] & 1U) != 0) {
    for (std::size_t w = 0; w < _words; ++w) side[w] = ~side[w];
    const std::size_t spare = _words * 64 - _names.size();
    // Flipping also sets the bits beyond the last leaf, which must be zero or equal splits would
    // get different keys. With 5 leaves, side 00011 has 59 spare bits; the mask keeps the low
    // five, leaving 11100.
    if (spare > 0) side[_words - 1] &= ~std::uint64_t{0} >> spare;
  }
  entry& e = _table[side];
  ++e.count;
  e.lengthSum += length;
}

void splitTable::add(const tree& et) {
  std::vector<const tree::TreeNode*> nodes;
  et.getAllNodes(nodes, et.getRoot());
  std::unordered_map<const tree::TreeNode*, std::size_t> position;
  position.reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) position.emplace(nodes[i], i);
  std::vector<bits> below(nodes.size(), bits(_words, 0));
  std::vector<char> seen(_names.size(), 0);
  // The list is in pre-order, so walking it backwards completes each son's set before its father
  // merges it.
  for (std::size_t i = nodes.size(); i-- > 0;) {
    const tree::TreeNode* node = nodes[i];
    bits& b = below[i];
    if (node->isLeaf()) {
      const int leaf = leafIndex(node->name());
      if (seen[static_cast<std::size_t>(leaf)] != 0)
        errorMsg::reportError("split table: a tree has the leaf " + node->name() + " twice");
      seen[static_cast<std::size_t>(leaf)] = 1;
      b[static_cast<std::size_t>(leaf) / 64] |= std::uint64_t{1} << (static_cast<std::size_t>(leaf) % 64);
    }
    // The root's own set is never needed, as no branch lies above it; a root that is a leaf has
    // still been marked as seen.
    if (node->isRoot()) continue;
    for (const tree::TreeNode* son : node->sons) {
      const bits& s = below[position.at(son)];
      for (std::size_t w = 0; w < _words; ++w) b[w] |= s[w];
    }
  }
  for (std::size_t leaf = 0; leaf < seen.size(); ++leaf) {
    if (seen[leaf] == 0) errorMsg::reportError("split table: a tree has no leaf " + _names[leaf]);
  }
  const tree::TreeNode* root = et.getRoot();
  // A root of two sons lies on one branch: its halves are one split.
  const bool twoHalves = root->sons.size() == 2 && !root->isLeaf();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const tree::TreeNode* node = nodes[i];
    if (node->isRoot()) continue;
    // The two halves are complements and would reach the same key, counting this tree twice.
    if (twoHalves && node == root->sons[1]) continue;
    // Each half is clipped separately: -0.1 and 0.3 give 0.3, not 0.2.
    double length = std::max(0.0, node->dis2father());
    if (twoHalves && node == root->sons[0]) length += std::max(0.0, root->sons[1]->dis2father());
    count(below[i], length);
  }
  ++_trees;
}

void splitTable::merge(const splitTable& other) {
  if (other._names != _names) errorMsg::reportError("split table: tables of different leaves cannot be merged");
  for (const auto& [side, e] : other._table) {
    entry& mine = _table[side];
    mine.count += e.count;
    mine.lengthSum += e.lengthSum;
  }
  _trees += other._trees;
}

void splitTable::clear() {
  _table.clear();
  _trees = 0;
}

std::vector<splitTable::split> splitTable::splits() const {
  std::vector<split> result;
  result.reserve(_table.size());
  for (const auto& [side, e] : _table) {
    split s;
    s.side = side;
    s.e = e;
    for (const std::uint64_t w : side) s.size += std::popcount(w);
    result.push_back(std::move(s));
  }
  // Words are compared from the last down, since the highest leaves are there. Sides are unique
  // keys, so no two entries tie.
  std::sort(result.begin(), result.end(), [](const split& a, const split& b) {
    if (a.e.count != b.e.count) return a.e.count > b.e.count;
    return std::lexicographical_compare(a.side.rbegin(), a.side.rend(), b.side.rbegin(), b.side.rend());
  });
  return result;
}

splitTable::entry splitTable::find(const std::vector<std::string>& side) const {
  bits b(_words, 0);
  for (const std::string& name : side) {
    const std::size_t leaf = static_cast<std::size_t>(leafIndex(name));
    b[leaf / 64] |= std::uint64_t{1} << (leaf % 64);
  }
  if ((b[0] & 1U) != 0) {
    for (std::size_t w = 0; w < _words; ++w) b[w] = ~b[w];
    const std::size_t spare = _words * 64 - _names.size();
    if (spare > 0) b[_words - 1] &= ~std::uint64_t{0} >> spare;
  }
  const auto found = _table.find(b);
  // A split never counted gives a zero entry, and the table is not extended.
  return found == _table.end() ? entry{} : found->second;
}

void splitTable::save(checkpointWriter& out) const {
  out.section("splits");
  out.putInt(static_cast<std::int64_t>(_names.size()));
  out.putInt(_trees);
  const std::vector<split> all = splits();
  out.putInt(static_cast<std::int64_t>(all.size()));
  for (const split& s : all) {
    // The words go out as signed integers; converting back to unsigned in load restores the same
    // bits.
    std::vector<std::int64_t> words(s.side.begin(), s.side.end());
    out.putInts(words);
    out.putInt(s.e.count);
    out.putDouble(s.e.lengthSum);
  }
}

void splitTable::load(checkpointReader& in) {
  in.section("splits");
  if (in.getInt() != static_cast<std::int64_t>(_names.size())) in.damaged("its splits are of other leaves");
  _table.clear();
  // Read before the splits because it is the upper bound for each split's count.
  _trees = static_cast<long>(in.getInt(0, std::numeric_limits<std::int64_t>::max(), "the trees of the splits"));
  const auto count = in.getInt(0, std::numeric_limits<std::int64_t>::max(), "the splits");
  for (std::int64_t k = 0; k < count; ++k) {
    const std::vector<std::int64_t> words = in.getInts();
    if (words.size() != _words) in.damaged("a split is not of the table's leaves");
    entry e;
    e.count = static_cast<long>(in.getInt(1, _trees, "the trees of a split"));
    e.lengthSum = in.getDouble();
    _table[bits(words.begin(), words.end())] = e;
  }
}

}  // namespace dendrix_v1_0_0
