#include "sequences/alignmentLayout.h"

#include <cctype>
#include <unordered_map>

#include "common/someUtil.h"
#include "sequences/formatTable.h"

namespace {

bool isGeneralRemark(const std::string& line) { return line.size() >= 2 && line[0] == ';' && line[1] == ';'; }
bool beginsWith(const std::string& line, char c) { return !line.empty() && line[0] == c; }

bool beginsWithClustal(const std::string& line) {
  static const std::string word = "clustal";
  if (line.size() < word.size()) return false;
  // Only the first seven characters count, so "CLUSTALW" passes too. The cast is needed because
  // tolower is undefined for negative char values.
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(line[k])) != word[k]) return false;
  }
  return true;
}

bool holdsNoClustalSequence(const std::string& line) {
  // The size test leaves the line " " to the last test. A line that gets past all three does not
  // begin with a blank, so the name cut off at its first blank is never empty.
  return line.empty() || (line.size() > 1 && line[0] == ' ') || line.find_first_not_of(' ') == std::string::npos;
}

void append(alignmentLayout::record& rec, const std::string& piece, int line) {
  if (piece.empty()) return;
  rec.pieces.emplace_back(rec.residues.size(), line);
  rec.residues += piece;
}

alignmentLayout::record named(const std::string& name, int line) {
  alignmentLayout::record rec;
  rec.name = name;
  rec.nameLine = line;
  return rec;
}

// The two numbers of a phylip or molphy header; false when either is missing.
bool readHeader(const std::string& line, int& count, int& length) {
  std::string::const_iterator cursor = line.begin();
  return fromStringIterToInt(cursor, line.end(), count) && fromStringIterToInt(cursor, line.end(), length);
}

}  // namespace

int alignmentLayout::record::lineOf(std::size_t offset) const {
  int line = nameLine;
  for (const auto& [start, pieceLine] : pieces) {
    if (start > offset) break;
    line = pieceLine;
  }
  return line;
}

alignmentLayout::alignmentLayout(alignmentFormat format, const std::vector<std::string>& lines) {
  const formatEntry* entry = formatTable::find(format);
  if (entry == nullptr || entry->lay == nullptr) {
    fail(0, "no line layout for the format " + formatName(format));
    return;
  }
  (this->*(entry->lay))(lines);
}

void alignmentLayout::fail(int line, const std::string& text) {
  // The first fault is kept and later ones are dropped. fits() looks at the text alone, so text
  // must not be empty.
  if (!_problemText.empty()) return;
  _problemLine = line;
  _problemText = text;
}

void alignmentLayout::layMase(const std::vector<std::string>& lines) {
  const std::size_t n = lines.size();
  std::size_t i = 0;
  while (i < n && fits()) {
    if (lines[i].empty() || isGeneralRemark(lines[i])) {
      ++i;
      continue;
    }
    if (!beginsWith(lines[i], ';')) {
      fail(static_cast<int>(i + 1), "found \"" + lines[i] + "\"; expected a remark line beginning with \";\"");
      return;
    }
    const int remarkLine = static_cast<int>(i + 1);
    while (i < n && beginsWith(lines[i], ';')) ++i;
    while (i < n && lines[i].empty()) ++i;
    if (i == n) {
      fail(remarkLine, "the record ends the file after its remark; expected a name line and sequence lines");
      return;
    }
    record rec = named(lines[i], static_cast<int>(i + 1));
    ++i;
    // A general remark ends the record as well; the outer loop then skips it and wants a ";" line
    // next. Digits go out with the blanks, so "10 ACGT" adds "ACGT".
    while (i < n && !beginsWith(lines[i], ';')) {
      append(rec, takeCharOutOfString("0123456789 ", lines[i]), static_cast<int>(i + 1));
      ++i;
    }
    _records.push_back(rec);
  }
  if (_records.empty())
    fail(0, "no record found; expected a remark line beginning with \";\", a name line and sequence lines");
  checkLengths(-1, true);
}

void alignmentLayout::layClustal(const std::vector<std::string>& lines) {
  if (lines.empty() || !beginsWithClustal(lines[0])) {
    fail(1, "expected a first line beginning with the word CLUSTAL");
    return;
  }
  std::unordered_map<std::string, std::size_t> placeOfName;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (holdsNoClustalSequence(line)) continue;
    const std::size_t blank = line.find(' ');
    const std::string name = line.substr(0, blank);
    std::string rest = blank == std::string::npos ? std::string() : line.substr(blank);
    // The residue count that ends a line of Clustal's sequence numbers
    // (ClustalW's SEQNOS=ON, Clustal Omega's --resno), after a blank or a tab.
    const std::size_t end = rest.find_last_not_of(" \t");
    const std::size_t count = end == std::string::npos ? end : rest.find_last_of(" \t", end);
    if (count != std::string::npos && rest.find_last_not_of(" \t", count) != std::string::npos &&
        rest.find_first_not_of("0123456789", count + 1) > end)
      rest.erase(count);
    const std::string residues = takeCharOutOfString(" ", rest);
    const auto found = placeOfName.find(name);
    if (found == placeOfName.end()) {
      placeOfName.emplace(name, _records.size());
      _records.push_back(named(name, static_cast<int>(i + 1)));
      append(_records.back(), residues, static_cast<int>(i + 1));
    } else {
      append(_records[found->second], residues, static_cast<int>(i + 1));
    }
  }
  if (_records.empty()) fail(0, "no sequence line found; expected lines of a name and residues after the CLUSTAL line");
  checkLengths(-1, true);
}

void alignmentLayout::layFasta(const std::vector<std::string>& lines) {
  const std::size_t n = lines.size();
  std::size_t i = 0;
  while (i < n) {
    if (lines[i].empty()) {
      ++i;
      continue;
    }
    // Only the first non-empty line can fail here, since the inner loop takes every line up to the
    // next ">".
    if (!beginsWith(lines[i], '>')) {
      fail(static_cast<int>(i + 1), "found \"" + lines[i] + "\"; expected a name line beginning with \">\"");
      return;
    }
    record rec = named(lines[i].substr(1), static_cast<int>(i + 1));
    ++i;
    while (i < n && !beginsWith(lines[i], '>')) {
      append(rec, takeCharOutOfString(" ", lines[i]), static_cast<int>(i + 1));
      ++i;
    }
    _records.push_back(rec);
  }
  if (_records.empty()) fail(0, "no record found; expected a name line beginning with \">\" and sequence lines");
  checkLengths(-1, true);
}

void alignmentLayout::layMolphy(const std::vector<std::string>& lines) {
  int count = 0;
  int length = 0;
  if (lines.empty() || !readHeader(lines[0], count, length)) {
    fail(1, "expected a first line with the number of sequences and the sequence length");
    return;
  }
  const std::size_t n = lines.size();
  const std::size_t wanted = static_cast<std::size_t>(length);
  std::size_t i = 1;
  while (i < n) {
    if (lines[i].empty()) {
      ++i;
      continue;
    }
    record rec = named(lines[i], static_cast<int>(i + 1));
    ++i;
    // Lines are taken whole until the declared length is reached, so a record may overshoot: with
    // length 10, two lines of 6 give 12. Nothing marks a name line, so a record that runs short
    // goes on into the next name and takes it as residues.
    while (i < n && rec.residues.size() < wanted) {
      if (lines[i].empty()) {
        ++i;  // adds nothing, as in the reader
        continue;
      }
      append(rec, lines[i], static_cast<int>(i + 1));
      ++i;
    }
    _records.push_back(rec);
  }
  if (static_cast<int>(_records.size()) != count) {
    fail(static_cast<int>(n), "the file holds " + std::to_string(_records.size()) +
                                  " records of a name line and sequence lines; expected the " + std::to_string(count) +
                                  " that line 1 declares");
    return;
  }
  checkLengths(length, false);
}

namespace {

// Blanks and tabs separate names from residues and blocks of residues in
// phylip; neither is ever a residue.
const char* const phylipBlanks = " \t";
// Nor are digits: PHYLIP ignores them among the residues, and PAML's data
// files number the sites at the end of a line or on lines of their own.
const char* const phylipNotResidues = " \t0123456789";

bool onlyBlanks(const std::string& line) { return line.find_first_not_of(phylipBlanks) == std::string::npos; }

// A phylip name line: the name and the residues after it.
void splitNameLine(const std::string& line, bool strict, std::string& name, std::string& residues) {
  if (strict) {
    // A name field of ten characters, blanks allowed inside and padded after.
    const std::string field = line.substr(0, alignmentLayout::strictNameWidth);
    const std::size_t first = field.find_first_not_of(' ');
    const std::size_t last = field.find_last_not_of(' ');
    name = first == std::string::npos ? std::string() : field.substr(first, last - first + 1);
    residues = line.size() > alignmentLayout::strictNameWidth
                   ? takeCharOutOfString(phylipNotResidues, line.substr(alignmentLayout::strictNameWidth))
                   : std::string();
    return;
  }
  const std::size_t blank = line.find_first_of(phylipBlanks);
  name = line.substr(0, blank);
  residues = blank == std::string::npos ? std::string() : takeCharOutOfString(phylipNotResidues, line.substr(blank));
}

}  // namespace

// The four layouts of phylip are tried in turn: relaxed names (the name,
// then blanks or tabs, then the residues) before strict ones (a field of ten
// characters), interleaved (the first count lines name the sequences, the
// lines after them continue the sequences in turn) before sequential (each
// sequence's lines follow its name line until it holds the declared
// length). The first whose every sequence comes out at exactly the
// declared length is taken; when none does, the problem reported is the
// first layout's.
void alignmentLayout::layPhylip(const std::vector<std::string>& lines) {
  int count = 0;
  int length = 0;
  if (lines.empty() || !readHeader(lines[0], count, length) || count == 0) {
    fail(1, "expected a first line with the number of sequences and the sequence length");
    return;
  }
  alignmentLayout first;
  for (const phylipLayout kind : {phylipLayout::relaxedInterleaved, phylipLayout::relaxedSequential,
                                  phylipLayout::strictInterleaved, phylipLayout::strictSequential}) {
    alignmentLayout trial;
    trial.layPhylipAs(kind, lines, count, length);
    if (trial.fits()) {
      *this = std::move(trial);
      return;
    }
    if (kind == phylipLayout::relaxedInterleaved) first = std::move(trial);
  }
  *this = std::move(first);
}

void alignmentLayout::layPhylipAs(phylipLayout kind, const std::vector<std::string>& lines, int count, int length) {
  _phylip = kind;
  const bool strict = kind == phylipLayout::strictInterleaved || kind == phylipLayout::strictSequential;
  const bool interleaved = kind == phylipLayout::relaxedInterleaved || kind == phylipLayout::strictInterleaved;
  const std::size_t n = static_cast<std::size_t>(count);
  const std::size_t wanted = static_cast<std::size_t>(length);
  std::size_t k = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (onlyBlanks(line)) continue;
    const int lineNo = static_cast<int>(i + 1);
    // Sequential: a line continues the last sequence until it is complete.
    const bool continues = interleaved ? _records.size() >= n
                                       : !_records.empty() && _records.back().residues.size() < wanted;
    if (!continues && _records.size() < n) {
      std::string name;
      std::string residues;
      splitNameLine(line, strict, name, residues);
      _records.push_back(named(name, lineNo));
      append(_records.back(), residues, lineNo);
    } else {
      const std::string residues = takeCharOutOfString(phylipNotResidues, line);
      if (residues.empty()) continue;  // a line of site numbers
      if (interleaved) {
        record& rec = _records[k % n];
        if (rec.residues.size() < wanted) append(rec, residues, lineNo);
      } else if (continues) {
        append(_records.back(), residues, lineNo);
      }
    }
    ++k;
  }
  if (_records.size() != n) {
    fail(static_cast<int>(lines.size()), "the file holds " + std::to_string(_records.size()) +
                                             " sequence lines; expected the " + std::to_string(count) +
                                             " sequences that line 1 declares");
    return;
  }
  checkLengths(length, true);
}

std::string alignmentLayout::phylipLayoutName() const {
  bool oneLine = true;
  for (const record& rec : _records) oneLine = oneLine && rec.pieces.size() <= 1;
  std::string text;
  switch (_phylip) {
    case phylipLayout::none: return std::string();
    case phylipLayout::relaxedInterleaved:
    case phylipLayout::relaxedSequential: text = "relaxed (a name, blanks, the residues)"; break;
    case phylipLayout::strictInterleaved:
    case phylipLayout::strictSequential: text = "strict (a name field of 10 characters)"; break;
  }
  if (oneLine) return text + ", one line per sequence";
  const bool interleaved = _phylip == phylipLayout::relaxedInterleaved || _phylip == phylipLayout::strictInterleaved;
  return text + (interleaved ? ", interleaved" : ", sequential");
}

// Every record must hold as many residues as the first (and, for a declared
// length, that many, or at least that many when exactly is false).
void alignmentLayout::checkLengths(int declaredLength, bool exactly) {
  if (!fits() || _records.empty()) return;
  const std::size_t first = _records.front().residues.size();
  for (const record& rec : _records) {
    if (rec.residues.size() != first) {
      fail(rec.nameLine, "the sequence " + (rec.name.empty() ? std::string("without a name") : rec.name) + " holds " + std::to_string(rec.residues.size()) +
                             " characters; expected " + std::to_string(first) + " as the first sequence, " +
                             _records.front().name + ", holds");
      return;
    }
  }
  if (declaredLength < 0) return;
  const std::size_t wanted = static_cast<std::size_t>(declaredLength);
  // The loop has shown every record to be as long as the first, so first stands for all. With 12
  // characters against a declared 10, phylip fails and molphy passes.
  if (exactly ? first != wanted : first < wanted) {
    fail(_records.front().nameLine, "the sequences hold " + std::to_string(first) + " characters; expected the " +
                                        std::to_string(declaredLength) + " that line 1 declares");
  }
}
