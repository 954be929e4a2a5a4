#ifndef VANTREL_LIKELIHOOD_TIPTABLES_H
#define VANTREL_LIKELIHOOD_TIPTABLES_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "likelihood/sitePatterns.h"
#include "models/replacementModel.h"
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
// - tip tables, per node id and category: for the branch matrix above the
//   leaf, the sums [index * n + c] = sum_k matrix[c][k] relation(index, k)
//   for the codes the leaf's sequence uses (pruningKernel::tipSums; for a
//   code of one state a, the same sum 0 + matrix[c][a] read directly). A
//   table made from a matrix with a known key (the provider's identity and
//   the bits of the length, which fix the matrix exactly) is kept and given
//   again for the same node, category, sequence and key, so a leaf whose
//   branch did not change costs nothing; the last two keys of each node and
//   category are kept (a rejected candidate's and the kept state's). Without
//   a key the table is made for that call alone (one buffer per node and
//   category, so that the tables of all categories of an evaluation stay
//   at hand together). The same sums can be had by columns instead
//   (columnTable), for the kernel's eight-lane build.
// Relations, leaf partials and kept tables hold while n stays the same;
// another n starts them anew.
class tipTables {
public:
  tipTables(const sequenceContainer1G& sc, const sitePatterns& patterns);

  // Relations for n states; another n than the last discards what was made.
  void setStates(int n);
  // The relations of every code the sequence uses (for the current n).
  void useSequence(int seqId);

  // What fixes a branch matrix exactly: the identity of its provider
  // (parameterHash::unknown when nothing made from it may be kept) and the
  // bits of its length.
  struct matrixKey {
    std::uint64_t provider = parameterHash::unknown;
    std::uint64_t lengthBits = 0;
  };

  const int* codes(int seqId) const { return _tipCodes[static_cast<std::size_t>(seqId)].data(); }
  // The tip table of leaf node nodeId (sequence seqId) in category k for the
  // branch matrix whose key is given.
  const double* table(int nodeId, int k, int seqId, const matrixKey& key, const double* matrix);
  // Code indices in all (the bound of a tip's codes).
  int codeCount() const { return static_cast<int>(_codeOfIndex.size()); }
  // Whether there are few enough code indices for tables by columns (at
  // most pruningKernel::tipColumnCodes).
  bool columnsPossible() const { return _columnsPossible; }
  // The same table by columns, in the layout of pruningKernel::tipColumns
  // for codeCount() codes (the sequence's codes filled, no others read),
  // kept as tables are (a kept table is given again only in the layout it
  // was made in). Only when columnsPossible().
  const double* columnTable(int nodeId, int k, int seqId, const matrixKey& key, const double* matrix);
  // The kept table (by columns or by rows) of that leaf, category,
  // sequence and key, when there is one, else null (nothing is made, and
  // the storage the next table of that leaf and category takes is
  // prefetched): the caller needs the matrix only when there is none.
  const double* kept(int nodeId, int k, int seqId, const matrixKey& key, bool columns);
  // The tip partials of a sequence in buffer layout (zero scale counts).
  const double* leafPartials(int seqId);

  // Tables made so far (each kept table given again counts nothing).
  std::uint64_t tablesMade() const { return _made; }

private:
  struct keptTable {
    matrixKey key;
    int seqId = -1;  // -1: holds nothing
    std::uint64_t lastUse = 0;
    bool columns = false;  // layout: by columns, or by rows
    std::vector<double> values;
  };
  const double* find(int nodeId, int k, int seqId, const matrixKey& key, const double* matrix, bool columns);
  void fill(int seqId, const double* matrix, double* out);
  void fillColumns(int seqId, const double* matrix, double* out);

  const sequenceContainer1G* _sc;
  int _patterns = 0;
  std::vector<std::vector<int>> _tipCodes;
  std::vector<std::vector<int>> _codesUsed;
  std::vector<int> _codeOfIndex;
  std::vector<double> _relations;
  std::vector<char> _relationReady;
  int _states = 0;
  bool _columnsPossible = false;
  std::vector<double> _otherSums;  // the rows of a sequence's other codes, for its columns
  // Per sequence id, once its relations are ready: its codes of one state
  // (code index, state) and the others.
  std::vector<char> _split;
  std::vector<std::vector<std::pair<int, int>>> _unitCodes;
  std::vector<std::vector<int>> _otherCodes;
  // Per sequence id, for tables by columns: the state whose matrix column
  // each code index of a column takes (its code's one state; 0 for the
  // other codes and the padding, which are written after or never read),
  // pruningKernel::tipColumnStride(codeCount()) of them.
  std::vector<std::vector<long long>> _columnStates;
  std::vector<std::vector<keptTable>> _tables;  // per node id, two per category
  std::uint64_t _uses = 0;
  // Per node id and category, tables without a key (by rows, by columns).
  std::vector<std::vector<std::vector<double>>> _scratch;
  std::vector<std::vector<std::vector<double>>> _columnScratch;
  std::vector<std::vector<double>> _leafPartials;  // per sequence id
  std::uint64_t _made = 0;
};

#endif
