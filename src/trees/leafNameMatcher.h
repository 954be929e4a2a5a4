#ifndef VANTREL_TREES_LEAFNAMEMATCHER_H
#define VANTREL_TREES_LEAFNAMEMATCHER_H

#include <string>
#include <utility>
#include <vector>

#include "trees/tree.h"

namespace dendrix_v1_0_0 {

// Matches the leaves of a user's tree to the sequences of an alignment.
//
// A leaf matches the sequence named exactly as the leaf; a leaf that matches
// none that way matches the sequence whose name equals the leaf's once
// blanks are written as underscores in both; a leaf that matches none of
// these matches the sequence whose name has the same first word (the text
// up to the first blank) as the leaf's. The first rule that finds a
// sequence decides; a rule that finds two sequences for one leaf is an
// error, and so is a sequence matched by two leaves. Every leaf and every
// sequence must be matched.
class leafNameMatcher {
 public:
  leafNameMatcher() = delete;

  // The renaming: for every leaf, in the order given, the pair (leaf name,
  // sequence name). Faults stop the program with a message that begins with
  // source and lists every unmatched leaf and sequence (or the leaf that
  // matches two sequences, or the sequence that two leaves match).
  static std::vector<std::pair<std::string, std::string>> match(const std::vector<std::string>& leafNames,
                                                                const std::vector<std::string>& sequenceNames,
                                                                const std::string& source);

  // The leaf names of a tree, in pre-order.
  static std::vector<std::string> leafNames(const tree& et);

  // Renames the leaves of et by the renaming that match returned for it.
  static void apply(tree& et, const std::vector<std::pair<std::string, std::string>>& renaming);
};

}  // namespace dendrix_v1_0_0

#endif
