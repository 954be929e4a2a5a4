#ifndef VANTREL_TREES_SPLITTABLE_H
#define VANTREL_TREES_SPLITTABLE_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "trees/tree.h"

class checkpointWriter;
class checkpointReader;

namespace dendrix_v1_0_0 {

// The splits (bipartitions of the leaves) of a set of unrooted trees on the
// same leaves, counted, with the summed length of the branch that makes each.
//
// The leaves are numbered by the order of the names given to the
// constructor. A split is held as the set of leaves on the side that does
// not hold leaf 0 (a bitset of words of 64 leaves), so that both sides of a
// branch give one key whatever the tree's root. Every branch is a split,
// those of the leaves (one leaf against the rest) included, so a leaf's mean
// length is its split's too. A tree rooted on a node of two sons has one
// branch through the root: its two halves are one split, their lengths
// summed.
//
// Sums are added in the order the trees are added and tables merged, so a
// table made the same way repeats bit for bit.
class splitTable {
public:
  using bits = std::vector<std::uint64_t>;

  struct entry {
    long count = 0;          // trees holding the split
    double lengthSum = 0.0;  // of its branch, over those trees
  };

  // names: the leaves, each once.
  explicit splitTable(std::vector<std::string> names);

  // Adds every split of et, whose leaves must be exactly the table's names
  // (an unknown, missing or repeated leaf stops the program, naming it).
  void add(const tree& et);
  // Adds other's counts and sums (a table of the same names).
  void merge(const splitTable& other);
  void clear();

  long trees() const { return _trees; }
  int leaves() const { return static_cast<int>(_names.size()); }
  const std::vector<std::string>& names() const { return _names; }

  struct split {
    bits side;  // the leaves on the side without leaf 0
    int size = 0;
    entry e;
  };
  // Every split seen, by count (most first), then by side (as numbers with
  // leaf 0 lowest, smaller first): an order that depends on the counts only.
  std::vector<split> splits() const;
  // The count and sums of one split given by the names on either side.
  entry find(const std::vector<std::string>& side) const;

  // The counts and sums, bit for bit, in a checkpoint (in the order of
  // splits()); load replaces them with what save wrote for a table of the
  // same leaves (a damaged file stops the program).
  void save(checkpointWriter& out) const;
  void load(checkpointReader& in);

private:
  struct hash {
    std::size_t operator()(const bits& b) const;
  };
  int leafIndex(const std::string& name) const;
  void count(bits side, double length);

  std::vector<std::string> _names;
  std::unordered_map<std::string, int> _index;
  std::size_t _words;
  std::unordered_map<bits, entry, hash> _table;
  long _trees = 0;
};

}  // namespace dendrix_v1_0_0

#endif
