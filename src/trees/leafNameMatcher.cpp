/*
 * Finds which alignment sequence belongs to which tree leaf, then renames the leaves accordingly.
 * The names gathered by leafNames go into match, and the pairs it returns go into apply, which
 * changes the tree. Because match works on plain name lists, a reported fault leaves the tree with
 * its old names.
 */
#include "trees/leafNameMatcher.h"

#include <functional>
#include <map>

#include "common/errorMsg.h"

namespace dendrix_v1_0_0 {

namespace {

std::string underscored(std::string name) {
  for (char& c : name) {
    if (c == ' ') c = '_';
  }
  return name;
}

// Without a blank, find returns npos and substr yields the whole name; "Homo sapiens" gives
// "Homo", while a name that begins with a blank gives an empty key.
std::string firstWord(const std::string& name) { return name.substr(0, name.find(' ')); }

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> leafNameMatcher::match(const std::vector<std::string>& leafNames,
                                                                        const std::vector<std::string>& sequenceNames,
                                                                        const std::string& source) {
  const std::vector<std::function<std::string(const std::string&)>> rules{[](const std::string& name) { return name; },
                                                                          underscored, firstWord};
  // Shares the index r with rules, so both lists must keep the same order and length.
  const char* const ruleNames[] = {"exactly", "with blanks as underscores", "by the first word"};

  std::vector<std::pair<std::string, std::string>> renaming;
  std::vector<std::string> unmatchedLeaves;
  std::map<std::string, std::string> leafOfSequence;
  for (const std::string& leaf : leafNames) {
    bool matched = false;
    for (std::size_t r = 0; r < rules.size() && !matched; ++r) {
      const std::string key = rules[r](leaf);
      std::vector<std::string> found;
      // Sequences already taken by another leaf are searched too, so a second claim is detected
      // below instead of being hidden. For the leaf "Mus" and the sequences "Mus musculus" and
      // "Mus spretus", the first two rules find nothing and the third finds both, which is
      // reported as ambiguous.
      for (const std::string& seq : sequenceNames) {
        if (rules[r](seq) == key) found.push_back(seq);
      }
      if (found.empty()) continue;
      if (found.size() > 1) {
        errorMsg::reportError(source + ": the leaf " + leaf + " matches " + std::to_string(found.size()) +
                                  " sequences " + ruleNames[r] + ": " + joined(found),
                              1);
      }
      // emplace leaves an existing entry alone, so on a clash it->second is still the earlier
      // leaf. Two leaves with the same name also end up here.
      const auto [it, fresh] = leafOfSequence.emplace(found.front(), leaf);
      if (!fresh) {
        errorMsg::reportError(
            source + ": the sequence " + found.front() + " matches two leaves: " + it->second + " and " + leaf, 1);
      }
      renaming.emplace_back(leaf, found.front());
      matched = true;
    }
    if (!matched) unmatchedLeaves.push_back(leaf);
  }
  std::vector<std::string> unmatchedSequences;
  for (const std::string& seq : sequenceNames) {
    if (leafOfSequence.count(seq) == 0) unmatchedSequences.push_back(seq);
  }
  // Both lists are completed before reporting, so one message shows all the names to correct.
  if (!unmatchedLeaves.empty() || !unmatchedSequences.empty()) {
    std::vector<std::string> lines{source + ": the tree's leaves and the alignment's sequences do not match:"};
    if (!unmatchedLeaves.empty()) lines.push_back("leaves that match no sequence: " + joined(unmatchedLeaves));
    if (!unmatchedSequences.empty()) lines.push_back("sequences that match no leaf: " + joined(unmatchedSequences));
    errorMsg::reportError(lines, 1);
  }
  return renaming;
}

std::vector<std::string> leafNameMatcher::leafNames(const tree& et) {
  std::vector<const tree::TreeNode*> leaves;
  et.getAllLeaves(leaves, et.getRoot());
  std::vector<std::string> names;
  for (const tree::TreeNode* leaf : leaves) names.push_back(leaf->name());
  return names;
}

void leafNameMatcher::apply(tree& et, const std::vector<std::pair<std::string, std::string>>& renaming) {
  const std::map<std::string, std::string> newName(renaming.begin(), renaming.end());
  std::vector<tree::nodeP> leaves;
  et.getAllLeaves(leaves, et.getRoot());
  for (tree::nodeP leaf : leaves) {
    // Each leaf is looked up once, by its old name, so a renaming that swaps two names works. A
    // leaf without an entry keeps its name.
    const auto found = newName.find(leaf->name());
    if (found != newName.end()) leaf->setName(found->second);
  }
}

}  // namespace dendrix_v1_0_0
