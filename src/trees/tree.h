#ifndef VANTREL_TREES_TREE_H
#define VANTREL_TREES_TREE_H

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace dendrix_v1_0_0 {

struct treeTextCursor;

// A rooted tree of named nodes with integer ids and branch lengths.
//
// The same class holds rooted and unrooted trees: an unrooted tree is one
// whose root has three or more sons. Branch lengths are in expected
// substitutions per site; a length of -1.0 (TREE_NULL) means "no length", and
// the root's length is always -1.0.
//
// Ownership: the tree owns every node it creates (a pool of unique_ptr that
// is emptied by clear() and by destruction). The sons lists and the father
// pointers are non-owning links; callers may relink nodes of one tree through
// them, for instance to interchange subtrees. A node unlinked from the tree
// stays alive until the tree is cleared.
//
// Counters: the leaf and node counters are set by the operations that build a
// tree (createRootNode, createNode, copying, reading) and by nothing else.
// Per-node tables of other code are sized by getNodesNum() and indexed by id,
// so every id in use is below getNodesNum().
class tree {
public:
  static constexpr int TREE_NULL = -1;
  // The single-precision value 0.3 widened to double: the length of the
  // branches of the starting star tree of neighbour joining.
  static constexpr double FLAT_LENGTH_VALUE = 0.30000001192092896;

  enum TREEformats { PHYLIP_TREE = 0, ANCESTOR_TREE = 1, ANCESTORID_TREE = 2 };

private:
  // Only a tree can make nodes: the key type is private to it.
  struct nodeKey {
    explicit nodeKey() = default;
  };

public:
  class TreeNode {
  public:
    TreeNode(nodeKey, int id);
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;

    // The sons in order: the order of the Newick text, of every traversal
    // and of every output. Non-owning.
    std::vector<TreeNode*> sons;

    TreeNode* father() { return _father; }
    const TreeNode* father() const { return _father; }
    int id() const { return _id; }
    const std::string& name() const { return _name; }
    double dis2father() const { return _dis2father; }

    void setFather(TreeNode* father) { _father = father; }
    void setID(int id) { _id = id; }
    void setName(const std::string& name) { _name = name; }
    void setDisToFather(double length) { _dis2father = length; }

    int getNumberOfSons() const { return static_cast<int>(sons.size()); }
    TreeNode* getSon(int i) { return sons[static_cast<std::size_t>(i)]; }
    const TreeNode* getSon(int i) const { return sons[static_cast<std::size_t>(i)]; }

    bool isRoot() const { return _father == nullptr; }
    // A node without sons, or a root with exactly one son (a tree rooted at
    // one of its leaves).
    bool isLeaf() const { return sons.empty() || (_father == nullptr && sons.size() == 1); }
    bool isInternal() const { return !isLeaf(); }

  private:
    TreeNode* _father = nullptr;
    int _id;
    std::string _name;
    double _dis2father = TREE_NULL;
  };

  using nodeP = TreeNode*;

  tree() = default;
  // Reads the first tree of a Newick file and names its internal nodes N1,
  // N2, ... in pre-order. A file that cannot be opened, and a tree text that
  // holds a control character (in a name), stop the program.
  explicit tree(const std::string& fileName);

  // Deep copy: a new root with id 0, the source root's name and length -1.0,
  // then every other node depth first in sons order with its id, name and
  // length. The copy's counters are recounted by the rule of createNode.
  tree(const tree& other);
  // The same copy; assigning an empty tree or the tree itself leaves this
  // tree unchanged.
  tree& operator=(const tree& other);
  // Moves take the nodes over; the source is left empty. Assigning an empty
  // tree leaves this tree unchanged, as for copies.
  tree(tree&& other) noexcept;
  tree& operator=(tree&& other) noexcept;
  virtual ~tree();

  // Deletes every node; the root becomes null and both counters 0.
  void clear();

  // Building.
  // Clears the tree and makes a root: id 0, empty name, length -1.0; one leaf
  // and one node.
  nodeP createRootNode();
  // Appends a new son (given id, empty name, length -1.0) to father's sons.
  // The node counter grows by 1; the leaf counter grows by 1 only when father
  // already had a son (a father without sons was the leaf the node replaces).
  nodeP createNode(nodeP father, int id);

  // Queries. Each fills list (emptied first) in pre-order from fromNode: the
  // node itself, then its sons' subtrees in sons order. A null fromNode gives
  // an empty list.
  void getAllNodes(std::vector<nodeP>& list, nodeP fromNode);
  void getAllNodes(std::vector<const TreeNode*>& list, const TreeNode* fromNode) const;
  void getAllLeaves(std::vector<nodeP>& list, nodeP fromNode);
  void getAllLeaves(std::vector<const TreeNode*>& list, const TreeNode* fromNode) const;
  void getAllHTUs(std::vector<nodeP>& list, nodeP fromNode);
  void getAllHTUs(std::vector<const TreeNode*>& list, const TreeNode* fromNode) const;

  nodeP getRoot() { return _root; }
  const TreeNode* getRoot() const { return _root; }
  int getLeavesNum() const { return _leaves; }
  int getNodesNum() const { return _nodes; }
  // True when the root's first son has a length; only that branch is looked
  // at. False for an empty tree or a root without sons.
  bool WithBranchLength() const;

  // The length of the branch between a and b, one of which must be the
  // other's father; -1.0 when neither is the father of the other.
  double lengthBetweenNodes(const TreeNode* a, const TreeNode* b) const;
  // The root's only son when the root is a leaf (exactly one son); null
  // otherwise.
  nodeP getSonOfRootIfRootIsAleaf();
  const TreeNode* getSonOfRootIfRootIsAleaf() const;

  // Changes.
  // Multiplies the length of every node that has a father (a missing -1.0
  // too) by factor; the root's length is then -1.0.
  void multipleAllBranchesByFactor(double factor);
  // Names the internal nodes N1, N2, ... in pre-order from the root; leaves
  // keep their names.
  void create_names_to_internal_nodes();
  // Removes from the sons of node's father every son whose name equals
  // node's name. Nothing is deleted; node's father pointer, its subtree and
  // the counters are not changed. A node without father is left alone.
  void removeNodeFromSonListOfItsFather(nodeP node);
  // Re-roots the tree at node by reversing the father links on the path from
  // the old root; every branch keeps its length. The new root takes the old
  // root's id and the old root the new root's former id, so the root keeps
  // id 0 and the set of ids is unchanged.
  void rootAt(nodeP node);

  // Reading Newick text.
  // Reads the tree text of the stream (the first tree, white space removed)
  // and parses it into this tree; returns true. Bad text stops the program.
  bool readPhylipTreeTopology(std::istream& in);
  // Parses a tree text as PutTreeFileIntoVector returns it.
  bool readPhylipTreeTopology(const std::vector<char>& treeText);

  // Writing.
  // Writes the tree in the chosen format followed by one line end. For the
  // table formats the flag asks for the lengths instead of internal names.
  // An empty tree writes nothing (and logs " empty tree " at level 1).
  void output(std::ostream& out, TREEformats format = PHYLIP_TREE, bool withHTU = false) const;
  // The same into a file, truncated first; a file that cannot be opened is
  // silently not written.
  void output(const std::string& fileName, TREEformats format = PHYLIP_TREE, bool withHTU = false) const;
  // Newick text ending in ";", with lengths in fixed-point notation at the
  // stream's precision; leaves the stream in fixed-point notation.
  void outputInPhylipTreeFormat(std::ostream& out, bool withInternalNames = false) const;
  void outputInAncestorTreeFormat(std::ostream& out, bool distances) const;
  void outputInAncestorIdTreeFormat(std::ostream& out, bool distances) const;
  // The Newick text of the subtree under from: a leaf's name, or the
  // bracketed sons (and, when asked, the node's name); then ":" and the
  // node's length.
  void print_from(const TreeNode* from, std::ostream& out, bool withInternalNames) const;

private:
  friend void rootToUnrootedTree(tree& et);

  nodeP newNode(int id);
  void deleteNode(const TreeNode* node);
  void copyFrom(const tree& other);
  void takeOver(tree& other) noexcept;
  nodeP readPart(treeTextCursor& cursor, int& nextId);
  nodeP readLeaf(treeTextCursor& cursor, int& nextId);
  void outputInTableFormat(std::ostream& out, bool distances, bool withIds) const;

  std::vector<std::unique_ptr<TreeNode>> _pool;
  // Nodes of earlier contents, given out again by newNode: assigning one
  // tree to another of the same size allocates nothing.
  std::vector<std::unique_ptr<TreeNode>> _spare;
  nodeP _root = nullptr;
  int _leaves = 0;
  int _nodes = 0;
};

// Writes the ANCESTOR_TREE table without lengths and a line end.
std::ostream& operator<<(std::ostream& out, const tree& et);

}  // namespace dendrix_v1_0_0

#endif
