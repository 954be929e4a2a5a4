/*
 * Collapses the alignment to its distinct columns in one left-to-right pass, with a map from
 * column content to pattern index that lives only during construction. A new column extends each
 * sequence's codes and the first-position list together, so both are indexed by the same pattern
 * number.
 */
#include "likelihood/sitePatterns.h"

#include <algorithm>
#include <map>

sitePatterns::sitePatterns(const sequenceContainer1G& sc) {
  const int length = sc.seqLen();
  // Sequences are read through the container's id lookup, as the pruning
  // code reads them; each id once.
  std::vector<int> ids;
  for (const sequence& s : sc) ids.push_back(s.id());
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  const int seqs = static_cast<int>(ids.size());
  int maxId = -1;
  for (const int id : ids) maxId = std::max(maxId, id);
  _codes.assign(static_cast<std::size_t>(maxId + 1), std::vector<int>());
  _patternOfPosition.assign(static_cast<std::size_t>(length), 0);
  std::map<std::vector<int>, int> seen;
  std::vector<int> column(static_cast<std::size_t>(seqs));
  for (int pos = 0; pos < length; ++pos) {
    for (int s = 0; s < seqs; ++s) column[static_cast<std::size_t>(s)] = sc[ids[static_cast<std::size_t>(s)]][pos];
    // An existing key is left alone, so a repeated column yields its earlier index: columns A, B,
    // A give 0, 1, 0.
    const auto [it, added] = seen.emplace(column, _patterns);
    if (added) {
      for (int s = 0; s < seqs; ++s)
        _codes[static_cast<std::size_t>(ids[static_cast<std::size_t>(s)])].push_back(column[static_cast<std::size_t>(s)]);
      _firstPosition.push_back(pos);
      ++_patterns;
    }
    _patternOfPosition[static_cast<std::size_t>(pos)] = it->second;
  }
}
