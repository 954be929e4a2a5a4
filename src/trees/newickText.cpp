/*
 * Turns a tree into one line of Newick text. A stack of nodes and son counters replaces recursion,
 * so a deep tree does not use up the call stack, and each name passes through the same quoting
 * rule on its way out.
 */
#include "trees/newickText.h"

#include <cctype>
#include <sstream>
#include <utility>
#include <vector>

namespace dendrix_v1_0_0 {

namespace {

// Characters that end an unquoted name in Newick (and, for "=" and the
// double quote, in the tree statements of NEXUS files).
bool needsQuotes(const std::string& text) {
  // An empty name is written as '' so that a reader can tell it from a missing one.
  if (text.empty()) return true;
  for (const char c : text) {
    // The cast is needed because isspace is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    if (std::isspace(static_cast<unsigned char>(c)) != 0) return true;
    switch (c) {
      case '(':
      case ')':
      case '[':
      case ']':
      case '\'':
      case ':':
      case ';':
      case ',':
      case '=':
      case '"':
        return true;
      default:
        break;
    }
  }
  return false;
}

void writeLength(std::ostream& out, double length) { out << ':' << length; }

}  // namespace

std::string newickText::name(const std::string& text) {
  if (!needsQuotes(text)) return text;
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  return quoted + "'";
}

// The traversal of tree::print_from: the sons in order, each internal node
// closed by ")" and its length.
std::string newickText::of(const tree& et, int decimals) {
  std::ostringstream out;
  out.setf(std::ios::fixed, std::ios::floatfield);
  out.precision(decimals);
  const tree::TreeNode* root = et.getRoot();
  if (root == nullptr) return {};
  if (root->sons.empty()) return "(" + name(root->name()) + ");";
  out << '(';
  // A root with one son counts as a leaf itself, so it is written as an extra first entry. Root A
  // with son B at 0.1 gives (A:0.0,B:0.100000); with six decimals.
  if (root->sons.size() == 1 && !root->name().empty()) out << name(root->name()) << ":0.0,";
  std::vector<std::pair<const tree::TreeNode*, std::size_t>> pending;
  for (std::size_t k = 0; k < root->sons.size(); ++k) {
    if (k > 0) out << ',';
    pending.clear();
    pending.emplace_back(root->sons[k], 0);
    while (!pending.empty()) {
      const tree::TreeNode* node = pending.back().first;
      if (node->isLeaf()) {
        out << name(node->name());
        writeLength(out, node->dis2father());
        pending.pop_back();
        continue;
      }
      const std::size_t next = pending.back().second;
      // The counter is raised before the son is pushed, since the push may move the vector's
      // entries. Once all sons are written, the node closes with its length and without its name.
      if (next < node->sons.size()) {
        out << (next == 0 ? '(' : ',');
        pending.back().second = next + 1;
        pending.emplace_back(node->sons[next], 0);
        continue;
      }
      out << ')';
      writeLength(out, node->dis2father());
      pending.pop_back();
    }
  }
  out << ");";
  return out.str();
}

}  // namespace dendrix_v1_0_0
