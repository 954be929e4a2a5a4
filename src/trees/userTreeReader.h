#ifndef VANTREL_TREES_USERTREEREADER_H
#define VANTREL_TREES_USERTREEREADER_H

#include <string>
#include <vector>

#include "trees/tree.h"

namespace dendrix_v1_0_0 {

// Reads a user's tree as phylogenetic programs write it: Newick text, or
// the first TREE of the TREES block of a NEXUS file (its TRANSLATE table
// applied to the leaves).
//
// Tolerated and ignored: support values and labels of internal nodes
// ("0.95", "95/100", "'label'"), comments in square brackets anywhere
// ("[&U]", "[&prob=1.0]"), white space and line breaks between tokens.
// Branch lengths are optional (a missing one is -1.0, tree::TREE_NULL).
// Leaf names are kept as written: an unquoted name ends at white space or
// at one of ( ) [ ] , : ; and keeps its underscores; a quoted name ('...',
// with '' for a quote) is taken as it stands.
//
// The nodes get ids in pre-order from the root (0), the internal nodes the
// names N1, N2, ... in pre-order, as trees read by the Newick reader.
//
// A length must be a finite number ("nan", "inf" and numbers outside the
// range of a double are refused with the line); a negative one is kept as
// written and listed in the details. A file of several trees gives its
// first; the details count them.
class userTreeReader {
 public:
  userTreeReader() = delete;

  // What the caller may want to report about the tree read.
  struct details {
    int trees = 0;           // the trees of the file (TREE commands of the TREES block); the first is read
    int missingLengths = 0;  // branches written without a length (the root's aside)
    // The ids (those of the tree returned) of the nodes whose branch has a
    // negative length as written, in pre-order.
    std::vector<int> negativeLengths;
  };

  // Reads the file at path. A file that cannot be opened or is not a tree
  // stops the program with a message naming the file, the line and what was
  // expected.
  static tree read(const std::string& path, details* found = nullptr);
  // The same for text, source being the name the messages give.
  static tree readText(const std::string& text, const std::string& source, details* found = nullptr);
};

}  // namespace dendrix_v1_0_0

#endif
