#ifndef VANTREL_TREES_READTREE_H
#define VANTREL_TREES_READTREE_H

#include <istream>
#include <vector>

// Reading Newick text into a tree.
//
// The tree text is the input up to and including its first ";", with every
// white-space character removed (also inside names). Its grammar here:
//   tree    = list anything-up-to-";"
//   list    = open subtree { "," subtree } close
//   subtree = list [":" length] | name [":" length]
// where open is "(" or "{", close is ")" or "}" (either closes either), a
// name is any run of characters other than "(", ")", "{", "}", "," and ":"
// (";", quotes and square brackets carry no meaning), and a length is a run
// of the characters "0123456789+-.e". Internal nodes carry no label.

namespace dendrix_v1_0_0 {

// The longest tree text accepted, in characters.
inline constexpr std::size_t MAX_TREE_TEXT_LENGTH = 999999;

// A read position in a tree text; at the end when pos == end.
struct treeTextCursor {
  std::vector<char>::const_iterator pos;
  std::vector<char>::const_iterator end;

  bool atEnd() const { return pos == end; }
};

// The tree text of the stream: its non-blank characters up to and including
// the first ";". Empty when the stream ends before a ";". A text reaching
// 1,000,000 characters stops the program.
std::vector<char> PutTreeFileIntoVector(std::istream& in);

// The first control character (inputText::isControl) of a tree text other
// than white space, and its line, counted from 1; line 0 when there is none.
struct treeTextControl {
  int line = 0;
  char character = 0;
};
// The same text, and its first control character into control.
std::vector<char> PutTreeFileIntoVector(std::istream& in, treeTextControl& control);

// True when the character at the cursor is c (false at the end).
bool verifyChar(const treeTextCursor& cursor, char c);
// True when the character at the cursor opens no list: neither "(" nor "{".
bool IsAtomicPart(const treeTextCursor& cursor);
// True when the character at the cursor is ":", which it then skips.
bool DistanceExists(treeTextCursor& cursor);
// Reads a length: the characters "0123456789+-.e" at the cursor, converted
// with string2double (an empty text gives 0).
double getDistance(treeTextCursor& cursor);

// The leaf count of a text: its commas plus one.
int GetNumberOfLeaves(const std::vector<char>& treeText);
// The internal-node count of a text: its closing brackets ")" and "}".
int GetNumberOfInternalNodes(const std::vector<char>& treeText);

}  // namespace dendrix_v1_0_0

#endif
