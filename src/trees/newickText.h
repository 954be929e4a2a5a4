#ifndef VANTREL_TREES_NEWICKTEXT_H
#define VANTREL_TREES_NEWICKTEXT_H

#include <string>

#include "trees/tree.h"

namespace dendrix_v1_0_0 {

// Newick text of a tree as other programs of the field read it back: the
// layout of tree::output's PHYLIP_TREE form (lengths with six decimals,
// internal nodes without names, the root's length left out), with every
// name that needs it single-quoted.
//
// A name is written as it stands unless it is empty or holds white space or
// one of ( ) [ ] ' : ; , = " ; such a name is written between single quotes,
// a quote inside it doubled ('it''s'). Underscores are written as they are.
// userTreeReader reads every name so written back as it was.
class newickText {
 public:
  newickText() = delete;

  // The name as Newick text: itself, or quoted.
  static std::string name(const std::string& text);

  // The tree on one line ending with ";" (no line end), lengths with
  // `decimals` decimals.
  static std::string of(const tree& et, int decimals = 6);
};

}  // namespace dendrix_v1_0_0

#endif
