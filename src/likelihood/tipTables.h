#ifndef VANTREL_LIKELIHOOD_TIPTABLES_H
#define VANTREL_LIKELIHOOD_TIPTABLES_H

#include <cstddef>
#include <vector>

#include "likelihood/sitePatterns.h"
#include "sequences/sequenceContainer1G.h"

// What the pruning recursion needs of the leaves. Every distinct alphabet
// code of the alignment gets a code index (in order of first appearance over
// the sequences); per sequence id the table holds the code index of every
// pattern, padded to the kernel's lanes by repeating the last pattern, and
// the sorted distinct code indices it uses.
//
// For n states:
// - relations: relation(code index, state) at [index * n + state], the
//   alphabet's relations(code, state), filled for the codes of a sequence
//   when the sequence is first used;
// - leaf partials, per sequence id: the tip's values in the kernel's buffer
//   layout (pruningKernel::tipPartials), made when first asked for;
// - tip tables, per node id: for the branch matrix above the leaf, the sums
//   [index * n + c] = sum_k matrix[c][k] relation(index, k) for the codes the
//   leaf's sequence uses (pruningKernel::tipSums), refilled for every matrix.
// Relations and leaf partials are keyed on the sequence alone and kept while
// n stays the same; another n starts them anew.
class tipTables {
public:
  tipTables(const sequenceContainer1G& sc, const sitePatterns& patterns);

  // Relations for n states; another n than the last discards what was made.
  void setStates(int n);
  // The relations of every code the sequence uses (for the current n).
  void useSequence(int seqId);

  const int* codes(int seqId) const { return _tipCodes[static_cast<std::size_t>(seqId)].data(); }
  // The tip table of leaf node nodeId (sequence seqId) for the branch matrix.
  const double* fillTable(int nodeId, int seqId, const double* matrix);
  // The tip partials of a sequence in buffer layout (zero scale counts).
  const double* leafPartials(int seqId);

private:
  const sequenceContainer1G* _sc;
  int _patterns = 0;
  std::vector<std::vector<int>> _tipCodes;
  std::vector<std::vector<int>> _codesUsed;
  std::vector<int> _codeOfIndex;
  std::vector<double> _relations;
  std::vector<char> _relationReady;
  int _states = 0;
  std::vector<std::vector<double>> _tables;        // per node id
  std::vector<std::vector<double>> _leafPartials;  // per sequence id
};

#endif
