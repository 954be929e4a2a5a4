/*
 * Turns the text of a Newick or NEXUS file into a tree and reports what it noticed on the way. The
 * first token decides the format; for NEXUS the header is consumed up to the "=" of the first TREE
 * command, and from there both formats share one parser. All these stages draw on the same
 * tokenizer, so each must stop exactly where the next begins. The count of later trees then scans
 * the raw text from the position the parser reached. Bad input ends in an error report that names
 * the source, so a returned tree has passed the checks.
 */
#include "trees/userTreeReader.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "common/boundedLineReader.h"
#include "common/errorMsg.h"
#include "common/inputText.h"

namespace dendrix_v1_0_0 {

namespace {

// One token of tree text: a punctuation character, or a word (quoted or
// not), with the line it begins on.
struct token {
  // The default kind is end, so a token returned unfilled marks the end of the text.
  enum kind { punct, word, end } type = end;
  char c = 0;
  std::string text;
  bool quoted = false;
  int line = 1;
};

// Splits the text on demand, keeping a position and a line number. It holds references to the text
// and the source name, so both must outlive it.
class tokenizer {
public:
  tokenizer(const std::string& text, std::size_t start, int line, const std::string& source)
      : _text(text), _pos(start), _line(line), _source(source) {}

  token next() {
    skipBlanksAndComments();
    token t;
    // Taken after the blanks are skipped and before the token is read, so a quoted name that spans
    // lines is reported at its opening quote.
    t.line = _line;
    if (_pos >= _text.size()) return t;
    const char c = _text[_pos];
    if (c == '\'' || c == '"') {
      t.type = token::word;
      t.quoted = true;
      ++_pos;
      while (true) {
        if (_pos >= _text.size()) fail(t.line, "a quoted name is not closed; expected " + std::string(1, c));
        const char d = _text[_pos++];
        if (d == '\n') ++_line;
        if (d == c) {
          // A doubled quote stands for one quote character and does not close the name: 'it''s'
          // gives it's. The other kind of quote is ordinary text here.
          if (_pos < _text.size() && _text[_pos] == c) {
            t.text += c;
            ++_pos;
            continue;
          }
          break;
        }
        t.text += d;
      }
      return t;
    }
    if (isPunct(c)) {
      t.type = token::punct;
      t.c = c;
      ++_pos;
      return t;
    }
    t.type = token::word;
    // The first character has already been found to be none of these stops, so the word gets at
    // least one character and the position moves on. A double quote inside a word does not end it.
    while (_pos < _text.size() && !isPunct(_text[_pos]) && !isBlank(_text[_pos]) && _text[_pos] != '[' &&
           _text[_pos] != '\'') {
      t.text += _text[_pos++];
    }
    return t;
  }

  // Reads a token and then puts position and line back, so the following next() returns the same
  // token. Malformed text ahead fails here just as it would in next().
  token peek() {
    const std::size_t pos = _pos;
    const int line = _line;
    token t = next();
    _pos = pos;
    _line = line;
    return t;
  }

  [[noreturn]] void fail(int line, const std::string& what) const {
    errorMsg::reportError(_source + ", line " + std::to_string(line) + ": " + what, 1);
  }

  std::size_t position() const { return _pos; }
  int line() const { return _line; }

private:
  // The "*" is not in this set, so it arrives as a word; the TREE command handling relies on that.
  static bool isPunct(char c) { return c == '(' || c == ')' || c == ',' || c == ':' || c == ';' || c == '='; }
  static bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

  void skipBlanksAndComments() {
    while (_pos < _text.size()) {
      const char c = _text[_pos];
      if (c == '\n') {
        ++_line;
        ++_pos;
      } else if (isBlank(c)) {
        ++_pos;
      } else if (c == '[') {
        // Comments nest: in [a[b]c] the depth goes 1, 2, 1, 0 and only the last bracket ends it.
        // The opening line is kept because an unclosed comment runs to the end of the text.
        const int opened = _line;
        int depth = 0;
        do {
          if (_pos >= _text.size()) fail(opened, "a comment \"[\" is not closed; expected \"]\"");
          if (_text[_pos] == '[') ++depth;
          if (_text[_pos] == ']') --depth;
          if (_text[_pos] == '\n') ++_line;
          ++_pos;
        } while (depth > 0);
      } else {
        return;
      }
    }
  }

  const std::string& _text;
  std::size_t _pos;
  int _line;
  const std::string& _source;
};

std::string described(const token& t) {
  if (t.type == token::end) return "the end of the file";
  if (t.type == token::punct) return std::string("\"") + t.c + "\"";
  // A word that runs on (an unclosed quote, say) is shown by its beginning.
  constexpr std::size_t longest = 60;
  if (t.text.size() > longest) return "\"" + t.text.substr(0, longest) + "...\"";
  return "\"" + t.text + "\"";
}

std::string lowerCase(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which bytes above 127 can be where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The Newick text of one tree, read into a tree node by node.
class newickParser {
public:
  newickParser(tokenizer& tokens, const std::map<std::string, std::string>& translation,
               userTreeReader::details& found)
      : _tokens(tokens), _translation(translation), _found(found) {}

  // Iterative, so that deeply nested text cannot exhaust the stack: open
  // holds the nodes whose brackets are open, innermost last.
  void parse(tree& et) {
    token t = _tokens.next();
    if (t.type != token::punct || t.c != '(') {
      _tokens.fail(t.line, "found " + described(t) + "; expected \"(\" opening a tree");
    }
    et.createRootNode();
    std::vector<tree::nodeP> open{et.getRoot()};
    // The root has id 0 and the others are numbered as they appear in the text. For ((A,B),C); the
    // inner node gets 1, A 2, B 3 and C 4, so ids follow pre-order and stay below the node count.
    int nextId = 1;
    while (!open.empty()) {
      // A subtree begins.
      t = _tokens.next();
      if (t.type == token::punct && t.c == '(') {
        // The new node becomes the innermost open bracket, and the next subtree is its first son.
        open.push_back(et.createNode(open.back(), nextId++));
        continue;
      }
      if (t.type != token::word) _tokens.fail(t.line, "found " + described(t) + "; expected a leaf name or \"(\"");
      tree::nodeP leaf = et.createNode(open.back(), nextId++);
      // A name that is not in the table is kept as written; for plain Newick text the table is
      // empty.
      const auto found = _translation.find(t.text);
      leaf->setName(found == _translation.end() ? t.text : found->second);
      // Checked after translation, so that names taken from the TRANSLATE table are covered too.
      const std::size_t control = inputText::firstControl(leaf->name());
      if (control != std::string::npos) {
        _tokens.fail(t.line, "the leaf name \"" + leaf->name() + "\" holds the control character " +
                                 inputText::escaped(leaf->name().substr(control, 1)) +
                                 "; a name must not hold control characters");
      }
      if (!optionalLength(leaf)) ++_found.missingLengths;
      // Then "," begins the next subtree, and ")" closes a list.
      while (!open.empty()) {
        t = _tokens.next();
        if (t.type == token::punct && t.c == ',') break;
        if (t.type != token::punct || t.c != ')') {
          _tokens.fail(t.line, "found " + described(t) + "; expected \",\" or \")\"");
        }
        // One leaf can be followed by several ")" in a row, each closing the innermost node.
        // Closing the root empties the stack, which ends both loops.
        tree::nodeP closed = open.back();
        open.pop_back();
        // The word is dropped; internal nodes get their names once the whole tree has been read.
        if (_tokens.peek().type == token::word) _tokens.next();  // a support value or label
        // A length of the root is allowed and ignored.
        const bool length = optionalLength(closed);
        // The root has no branch, so a missing length is not counted for it, and one that was
        // given is reset to -1.0.
        if (closed->isRoot()) {
          if (length) closed->setDisToFather(tree::TREE_NULL);
        } else if (!length) {
          ++_found.missingLengths;
        }
      }
    }
    t = _tokens.next();
    if (t.type != token::punct || t.c != ';') {
      _tokens.fail(t.line, "found " + described(t) + "; expected \";\" ending the tree");
    }
  }

private:
  // Reads ":" and a length into node; false when there is no ":".
  bool optionalLength(tree::nodeP node) {
    // Peeking leaves a token other than ":" in place for the caller, which expects "," or ")" or
    // ";" there.
    token t = _tokens.peek();
    if (t.type != token::punct || t.c != ':') return false;
    _tokens.next();
    t = _tokens.next();
    if (t.type != token::word || t.quoted || t.text.empty()) {
      _tokens.fail(t.line, "found " + described(t) + " after \":\"; expected a branch length");
    }
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // be mistaken for a failure.
    errno = 0;
    char* stop = nullptr;
    const double length = std::strtod(t.text.c_str(), &stop);
    // The whole word must be a number: for 0.1x the conversion stops at x and the text is refused.
    if (*stop != '\0') {
      _tokens.fail(t.line, "found " + described(t) + " after \":\"; expected a branch length");
    }
    // This catches the words inf and nan, which strtod accepts, and also overflow such as 1e999,
    // which it returns as infinity.
    if (!std::isfinite(length)) {
      _tokens.fail(t.line, "the branch length " + described(t) + " is not a finite number; expected a branch length");
    }
    // Overflow has been handled above, so what remains is a value too small to represent, such as
    // 1e-400.
    if (errno == ERANGE) {
      _tokens.fail(t.line, "the branch length " + described(t) +
                               " is outside the range of a double; expected a branch length");
    }
    node->setDisToFather(length);
    // A negative length is kept in the tree and its node id recorded, so that the caller can
    // decide what to do with it.
    if (length < 0.0 && !node->isRoot()) _found.negativeLengths.push_back(node->id());
    return true;
  }

  tokenizer& _tokens;
  const std::map<std::string, std::string>& _translation;
  userTreeReader::details& _found;
};

// Moves tokens past the TREES block's header up to the first TREE
// statement's tree text, collecting the TRANSLATE table.
void findNexusTree(tokenizer& tokens, std::map<std::string, std::string>& translation) {
  // Blocks up to "begin trees;".
  while (true) {
    // Everything before the TREES block is passed over token by token, the #NEXUS word and other
    // blocks included. Quoted text and comments are consumed whole, so a "begin" inside a longer
    // quoted name or a comment does not match.
    token t = tokens.next();
    if (t.type == token::end) tokens.fail(t.line, "no TREES block found; expected \"begin trees;\"");
    if (t.type == token::word && lowerCase(t.text) == "begin") {
      const token name = tokens.next();
      if (name.type == token::word && lowerCase(name.text) == "trees") {
        const token semicolon = tokens.next();
        if (semicolon.type != token::punct || semicolon.c != ';') {
          tokens.fail(semicolon.line, "found " + described(semicolon) + "; expected \";\" after \"begin trees\"");
        }
        break;
      }
    }
  }
  // Commands of the block up to the first TREE.
  while (true) {
    const token command = tokens.next();
    if (command.type == token::end) tokens.fail(command.line, "the TREES block ends the file; expected a TREE command");
    // Stray punctuation between commands, such as an extra ";", is ignored.
    if (command.type != token::word) continue;
    const std::string word = lowerCase(command.text);
    if (word == "end" || word == "endblock") tokens.fail(command.line, "the TREES block holds no TREE command");
    if (word == "translate") {
      while (true) {
        const token key = tokens.next();
        // A ";" in place of a key ends the table, which permits an empty table and a comma after
        // the last pair.
        if (key.type == token::punct && key.c == ';') break;
        const token value = tokens.next();
        if (key.type != token::word || value.type != token::word) {
          tokens.fail(key.line, "found " + described(key.type == token::word ? value : key) +
                                    " in the TRANSLATE table; expected pairs of a token and a name separated by \",\"");
        }
        // When a key comes twice, the later name replaces the earlier one.
        translation[key.text] = value.text;
        const token separator = tokens.next();
        if (separator.type == token::punct && separator.c == ';') break;
        if (separator.type != token::punct || separator.c != ',') {
          tokens.fail(separator.line,
                      "found " + described(separator) + " in the TRANSLATE table; expected \",\" or \";\"");
        }
      }
    } else if (word == "tree" || word == "utree") {
      token t = tokens.next();  // the tree's name, maybe after "*"
      if (t.type == token::word && t.text == "*") t = tokens.next();
      const token equals = tokens.next();
      if (t.type != token::word || equals.type != token::punct || equals.c != '=') {
        tokens.fail(t.line, "found " + described(equals) + "; expected \"TREE name = (...);\"");
      }
      // The "=" has just been consumed, so the parser's first token is the "(" of the tree.
      return;
    } else {
      // Any other command runs to its ";".
      token t = command;
      // Starting from the command word itself makes the loop read at least one more token. A ";"
      // inside quotes is part of a word and does not end the command.
      while (!(t.type == token::punct && t.c == ';')) {
        t = tokens.next();
        if (t.type == token::end) tokens.fail(command.line, "the command " + command.text + " is not ended by \";\"");
      }
    }
  }
}

// The trees after the first, from pos on: in Newick text every statement
// that ends with ";" (outside quotes and comments), in a NEXUS file every
// TREE or UTREE command up to the end of the TREES block. A statement cut
// off by the end of the text is not counted; no fault stops the count.
int laterTrees(const std::string& text, std::size_t pos, bool nexus) {
  // Works on characters instead of the tokenizer, because the tokenizer stops the program on an
  // unclosed quote or comment.
  int count = 0;
  // State of the current statement: its first unquoted word, whether it holds anything besides
  // blanks and comments, and whether that word is complete.
  std::string firstWord;
  bool content = false;
  bool wordDone = false;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '[') {
      int depth = 0;
      while (pos < text.size()) {
        if (text[pos] == '[') ++depth;
        if (text[pos] == ']' && --depth == 0) break;
        ++pos;
      }
      // Steps past the closing bracket. After an unclosed comment this goes beyond the end of the
      // text, which the loop condition also treats as finished.
      ++pos;
      wordDone = wordDone || !firstWord.empty();
      continue;
    }
    if (c == '\'' || c == '"') {
      // A doubled quote needs no special case: the name seems to close and a new one opens at
      // once, with the same effect on the count.
      const std::size_t close = text.find(c, pos + 1);
      if (close == std::string::npos) break;
      pos = close + 1;
      content = true;
      wordDone = true;
      continue;
    }
    if (c == ';') {
      // An empty statement, as between the two characters of ";;", is not a tree.
      if (content) {
        const std::string word = lowerCase(firstWord);
        if (!nexus) {
          ++count;
        } else if (word == "tree" || word == "utree") {
          ++count;
        } else if (word == "end" || word == "endblock") {
          break;
        }
      }
      content = false;
      wordDone = false;
      firstWord.clear();
      ++pos;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c)) == 0) {
      content = true;
      // These characters end the first word, so "tree*b=(A,B);" still yields "tree" and is counted
      // in a NEXUS file.
      const bool wordCharacter = c != '(' && c != ')' && c != ',' && c != ':' && c != '=' && c != '*';
      if (wordCharacter && !wordDone) firstWord += c;
      else if (!firstWord.empty()) wordDone = true;
    } else if (!firstWord.empty()) {
      wordDone = true;
    }
    ++pos;
  }
  return count;
}

}  // namespace

// Loads the file within the reader's limits and hands the text to readText, with the path as the
// source name in messages. Binary mode keeps carriage returns, which the tokenizer skips as blanks
// outside quotes.
tree userTreeReader::read(const std::string& path, details* found) {
  std::ifstream in(path, std::ios::binary);
  if (!in) errorMsg::reportError("could not open the tree file " + path, 1);
  std::string text;
  const boundedLineReader::limits bounds{boundedLineReader::LONG_LINE};
  const boundedLineReader::outcome read = boundedLineReader::readText(in, text, bounds);
  if (read.reason != boundedLineReader::stop::none) {
    errorMsg::reportError(path + ": " + boundedLineReader::describe(read, bounds) + ", more than a tree file holds", 1);
  }
  return readText(text, path, found);
}

tree userTreeReader::readText(const std::string& text, const std::string& source, details* found) {
  tokenizer tokens(text, 0, 1, source);
  std::map<std::string, std::string> translation;
  // Only a peek, so that for Newick text the opening "(" is still there for the parser.
  const token first = tokens.peek();
  if (first.type == token::end) errorMsg::reportError(source + ": the file is empty; expected a tree", 1);
  const bool nexus = first.type == token::word && lowerCase(first.text) == "#nexus";
  if (nexus) findNexusTree(tokens, translation);
  tree et;
  // Filled locally and handed over at the very end, after the checks; found may be null when the
  // caller does not need it.
  details parsed;
  newickParser(tokens, translation, parsed).parse(et);
  // The position is now just past the ";" of the first tree, which is why the count has to follow
  // the parse.
  parsed.trees = 1 + laterTrees(text, tokens.position(), nexus);

  // Text such as ((A,B)); ends up here. isLeaf would also take a root with one son for a leaf, so
  // this comes before the leaves are collected.
  if (et.getRoot()->getNumberOfSons() < 2) {
    errorMsg::reportError(source + ": the root of the tree has one son; expected two or more subtrees in its brackets",
                          1);
  }
  std::vector<const tree::TreeNode*> leaves;
  et.getAllLeaves(leaves, et.getRoot());
  std::map<std::string, int> seen;
  for (const tree::TreeNode* leaf : leaves) {
    if (leaf->name().empty()) errorMsg::reportError(source + ": a leaf of the tree has no name", 1);
    // Names are compared after translation and with case, so two keys translated to one name are
    // found here as well.
    if (++seen[leaf->name()] == 2) {
      errorMsg::reportError(source + ": the leaf name " + leaf->name() + " is used twice in the tree", 1);
    }
  }
  et.create_names_to_internal_nodes();
  if (found != nullptr) *found = std::move(parsed);
  return et;
}

}  // namespace dendrix_v1_0_0
