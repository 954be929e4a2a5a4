#ifndef VANTREL_LIKELIHOOD_SEQCONTAINERTREEMAP_H
#define VANTREL_LIKELIHOOD_SEQCONTAINERTREEMAP_H

#include <vector>

#include "sequences/sequenceContainer1G.h"
#include "trees/tree.h"

// For every node id, the id of the sequence whose name is the node's name, or
// -1 when no sequence has that name (every internal node among them).
class seqContainerTreeMap {
public:
  seqContainerTreeMap(const sequenceContainer1G& sc, const dendrix_v1_0_0::tree& et);

  int seqIdOfNodeI(int nodeId) const { return _V[static_cast<std::size_t>(nodeId)]; }

private:
  std::vector<int> _V;
};

#endif
