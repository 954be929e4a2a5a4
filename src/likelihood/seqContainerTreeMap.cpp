/*
 * One top-down walk fills the table by name lookup; its size is the node count, so every node id
 * must lie below that.
 */
#include "likelihood/seqContainerTreeMap.h"

#include "trees/treeIt.h"

seqContainerTreeMap::seqContainerTreeMap(const sequenceContainer1G& sc, const dendrix_v1_0_0::tree& et)
    : _V(static_cast<std::size_t>(et.getNodesNum()), -1) {
  dendrix_v1_0_0::treeIterTopDownConst it(et);
  for (const dendrix_v1_0_0::tree::TreeNode* node = it.first(); node != nullptr; node = it.next())
    _V[static_cast<std::size_t>(node->id())] = sc.getId(node->name(), false);
}
