#ifndef VANTREL_LIKELIHOOD_SITEPATTERNS_H
#define VANTREL_LIKELIHOOD_SITEPATTERNS_H

#include <vector>

#include "sequences/sequenceContainer1G.h"

// The distinct columns of an alignment. Pattern i is the i-th distinct column
// in order of first appearance; every position keeps the index of its
// pattern, so that per-position results can be read back in position order.
// Codes are stored pattern-major for each sequence: code(seqId, pattern).
class sitePatterns {
public:
  explicit sitePatterns(const sequenceContainer1G& sc);

  int patternCount() const { return _patterns; }
  int positionCount() const { return static_cast<int>(_patternOfPosition.size()); }
  int patternOfPosition(int pos) const { return _patternOfPosition[static_cast<std::size_t>(pos)]; }
  // The first position whose column is the pattern.
  int firstPosition(int pattern) const { return _firstPosition[static_cast<std::size_t>(pattern)]; }
  // The codes of one sequence (by id) at every pattern.
  const std::vector<int>& codesOfSequence(int seqId) const { return _codes[static_cast<std::size_t>(seqId)]; }

private:
  int _patterns = 0;
  std::vector<int> _patternOfPosition;
  std::vector<int> _firstPosition;
  std::vector<std::vector<int>> _codes;
};

#endif
