#include "trees/readTree.h"

#include <algorithm>
#include <fstream>
#include <string>

#include "common/errorMsg.h"
#include "common/inputText.h"
#include "common/someUtil.h"
#include "trees/tree.h"

namespace dendrix_v1_0_0 {

namespace {

bool isTreeTextBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isLengthChar(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e';
}

bool isClosingBracket(const treeTextCursor& cursor) { return verifyChar(cursor, ')') || verifyChar(cursor, '}'); }

bool endsName(char c) { return c == '(' || c == ')' || c == '{' || c == '}' || c == ',' || c == ':'; }

}  // namespace

std::vector<char> PutTreeFileIntoVector(std::istream& in) {
  treeTextControl unused;
  return PutTreeFileIntoVector(in, unused);
}

std::vector<char> PutTreeFileIntoVector(std::istream& in, treeTextControl& control) {
  control = treeTextControl{};
  std::vector<char> text;
  bool ended = false;
  char c = 0;
  int line = 1;
  while (text.size() <= MAX_TREE_TEXT_LENGTH && in.get(c)) {
    if (c == '\n') ++line;
    if (isTreeTextBlank(c)) continue;
    if (control.line == 0 && inputText::isControl(c)) control = treeTextControl{line, c};
    text.push_back(c);
    if (c == ';') {
      ended = true;
      break;
    }
  }
  if (text.size() > MAX_TREE_TEXT_LENGTH) {
    errorMsg::reportError(std::vector<std::string>{"Error reading tree file. The tree file is too large"}, 1);
  }
  if (!ended) text.clear();
  return text;
}

bool verifyChar(const treeTextCursor& cursor, char c) { return !cursor.atEnd() && *cursor.pos == c; }

bool IsAtomicPart(const treeTextCursor& cursor) { return !verifyChar(cursor, '(') && !verifyChar(cursor, '{'); }

bool DistanceExists(treeTextCursor& cursor) {
  if (!verifyChar(cursor, ':')) return false;
  ++cursor.pos;
  return true;
}

double getDistance(treeTextCursor& cursor) {
  std::string number;
  while (!cursor.atEnd() && isLengthChar(*cursor.pos)) {
    number += *cursor.pos;
    ++cursor.pos;
  }
  return string2double(number);
}

int GetNumberOfLeaves(const std::vector<char>& treeText) {
  return static_cast<int>(std::count(treeText.begin(), treeText.end(), ',')) + 1;
}

int GetNumberOfInternalNodes(const std::vector<char>& treeText) {
  return static_cast<int>(std::count(treeText.begin(), treeText.end(), ')') +
                          std::count(treeText.begin(), treeText.end(), '}'));
}

tree::tree(const std::string& fileName) {
  std::ifstream in(fileName);
  if (!in) errorMsg::reportError("Error - unable to locate tree file.", 1);
  treeTextControl control;
  readPhylipTreeTopology(PutTreeFileIntoVector(in, control));
  // Text that parses holds control characters only in names (or in the
  // root's label, which is not read).
  if (control.line > 0) {
    errorMsg::reportError(fileName + ", line " + std::to_string(control.line) +
                              ": a name in the tree holds the control character " +
                              inputText::escaped(std::string(1, control.character)) +
                              "; a name must not hold control characters",
                          1);
  }
  create_names_to_internal_nodes();
}

bool tree::readPhylipTreeTopology(std::istream& in) { return readPhylipTreeTopology(PutTreeFileIntoVector(in)); }

// The root's list is parsed here and every subtree of it by readPart; a
// character after a son of the root that is neither "," nor a closing
// bracket stops the program with the root-level message. Whatever follows
// the root's closing bracket (a root label or length) is ignored.
bool tree::readPhylipTreeTopology(const std::vector<char>& treeText) {
  clear();
  _leaves = GetNumberOfLeaves(treeText);
  _nodes = _leaves + GetNumberOfInternalNodes(treeText);
  int nextId = 0;
  _root = newNode(nextId++);

  treeTextCursor cursor{treeText.begin(), treeText.end()};
  if (IsAtomicPart(cursor)) errorMsg::reportError("Error reading tree file.", 1);
  do {
    ++cursor.pos;  // the opening bracket, then each ","
    nodeP son = readPart(cursor, nextId);
    son->setFather(_root);
    _root->sons.push_back(son);
  } while (verifyChar(cursor, ','));
  if (!isClosingBracket(cursor)) errorMsg::reportError("Error reading tree file.", 1);
  return true;
}

tree::nodeP tree::readLeaf(treeTextCursor& cursor, int& nextId) {
  nodeP leaf = newNode(nextId++);
  std::string name;
  while (!cursor.atEnd() && !endsName(*cursor.pos)) {
    name += *cursor.pos;
    ++cursor.pos;
  }
  leaf->setName(name);
  if (DistanceExists(cursor)) leaf->setDisToFather(getDistance(cursor));
  return leaf;
}

// One subtree below the root. Nodes get their ids as they are opened, so ids
// are pre-order numbers. The nesting is followed with an explicit stack of
// the open internal nodes, so that deeply nested text cannot exhaust the call
// stack; the sons are linked in text order, as a recursive descent would.
tree::nodeP tree::readPart(treeTextCursor& cursor, int& nextId) {
  if (IsAtomicPart(cursor)) return readLeaf(cursor, nextId);
  const auto link = [](nodeP son, nodeP father) {
    son->setFather(father);
    father->sons.push_back(son);
  };
  nodeP top = newNode(nextId++);
  std::vector<nodeP> open{top};
  ++cursor.pos;  // the opening bracket
  for (;;) {
    // The next son of the innermost open node: any further lists it opens,
    // then a leaf.
    while (!IsAtomicPart(cursor)) {
      nodeP inner = newNode(nextId++);
      link(inner, open.back());
      open.push_back(inner);
      ++cursor.pos;
    }
    link(readLeaf(cursor, nextId), open.back());
    // Close every list that ends here, until a "," starts another son.
    for (;;) {
      if (verifyChar(cursor, ',')) {
        ++cursor.pos;
        break;
      }
      if (!isClosingBracket(cursor)) errorMsg::reportError("Error reading tree file (2)", 1);
      ++cursor.pos;
      nodeP closed = open.back();
      open.pop_back();
      if (DistanceExists(cursor)) closed->setDisToFather(getDistance(cursor));
      if (open.empty()) return top;
    }
  }
}

}  // namespace dendrix_v1_0_0
