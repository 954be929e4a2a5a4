/*
 * Holds the alignment formats as one constant table and derives the lookups and the help texts
 * from it. Each row ties a format to a test of a first line, a reader, a layout member and its
 * command letters, so a caller can act through the row instead of switching on the format.
 * entries() builds the table on its first call, and the other methods walk that same vector. Row
 * pointers handed out point into it and stay valid until the program ends.
 */
#include "sequences/formatTable.h"

#include <algorithm>
#include <cctype>

#include "common/someUtil.h"
#include "sequences/alignmentLayout.h"
#include "sequences/clustalFormat.h"
#include "sequences/fastaFormat.h"
#include "sequences/maseFormat.h"
#include "sequences/molphyFormat.h"
#include "sequences/phylipFormat.h"

namespace {

// Only the line is folded to lower case, so word must be given in lower case. What follows the
// word is not looked at: "CLUSTALW" passes for "clustal".
bool beginsWithWord(const std::string& line, std::string_view word) {
  if (line.size() < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(line[k])) != word[k]) return false;
  }
  return true;
}

bool nexusLine(const std::string& line) {
  // npos means an empty or blank line; testing it first keeps substr from throwing.
  const std::size_t first = line.find_first_not_of(" \t");
  return first != std::string::npos && beginsWithWord(line.substr(first), "#nexus");
}
// Unlike nexusLine, this test and the next two look at column 0, so a leading blank makes them
// fail.
bool clustalLine(const std::string& line) { return beginsWithWord(line, "clustal"); }
bool fastaLine(const std::string& line) { return !line.empty() && line[0] == '>'; }
bool maseLine(const std::string& line) { return !line.empty() && line[0] == ';'; }
// The number of sequences and their length (phylip, molphy).
bool headerLine(const std::string& line) {
  int count = 0;
  int length = 0;
  std::string::const_iterator cursor = line.begin();
  // Both calls work on the one cursor, and && looks for a length only once a count was read.
  return fromStringIterToInt(cursor, line.end(), count) && fromStringIterToInt(cursor, line.end(), length);
}

constexpr std::string_view headerText = "the number of sequences and their length";

}  // namespace

const std::vector<formatEntry>& formatTable::entries() {
  static const std::vector<formatEntry> table{
      {alignmentFormat::mase, "mase", "mase", "m", &maseLine, "a mase remark line beginning with \";\"", 3, false,
       &maseFormat::read, &alignmentLayout::layMase, false},
      {alignmentFormat::clustal, "clustal", "clustal", "c", &clustalLine, "a line beginning with CLUSTAL", 1, false,
       &clustalFormat::read, &alignmentLayout::layClustal, false},
      {alignmentFormat::fasta, "fasta", "fasta", "f", &fastaLine, "a fasta name line beginning with \">\"", 2, false,
       &fastaFormat::read, &alignmentLayout::layFasta, false},
      // A name on a line of its own, then the residues: phylip (sequential,
      // names apart) and molphy lay it out alike, and it is molphy.
      {alignmentFormat::molphy, "molphy", "molphy", "mo", &headerLine, headerText, 5, true, &molphyFormat::read,
       &alignmentLayout::layMolphy, true},
      {alignmentFormat::phylip, "phylip", "phylip", "p", &headerLine, headerText, 4, false, &phylipFormat::read,
       &alignmentLayout::layPhylip, true},
      {alignmentFormat::nexus, "nexus", "NEXUS", "", &nexusLine, "\"#NEXUS\"", 0, false, nullptr, nullptr, false},
  };
  return table;
}

const formatEntry* formatTable::find(alignmentFormat format) {
  for (const formatEntry& entry : entries()) {
    if (entry.format == format) return &entry;
  }
  return nullptr;
}

const formatEntry* formatTable::findByLetters(const std::string& argument) {
  const formatEntry* chosen = nullptr;
  for (const formatEntry& entry : entries()) {
    // Empty letters would begin every argument, so such rows are passed over; the size test keeps
    // argument[k] in range.
    if (entry.letters.empty() || argument.size() < entry.letters.size()) continue;
    bool begins = true;
    for (std::size_t k = 0; k < entry.letters.size(); ++k)
      begins = begins && std::tolower(static_cast<unsigned char>(argument[k])) == entry.letters[k];
    // For "molphy", "m" first chooses mase, then the longer "mo" replaces it; "mase" matches "m"
    // alone.
    if (begins && (chosen == nullptr || entry.letters.size() > chosen->letters.size())) chosen = &entry;
  }
  return chosen;
}

std::string formatTable::shownNames(const std::string& lastJoin) {
  std::string names;
  const std::vector<formatEntry>& all = entries();
  // The i == 0 case comes first, so a single name would get no join; with six rows lastJoin goes
  // before i = 5.
  for (std::size_t i = 0; i < all.size(); ++i)
    names += (i == 0 ? "" : i + 1 == all.size() ? lastJoin : ", ") + std::string(all[i].shownName);
  return names;
}

std::string formatTable::letterList() {
  std::vector<const formatEntry*> read;
  for (const formatEntry& entry : entries())
    if (!entry.letters.empty()) read.push_back(&entry);
  // Sorts pointers, which leaves the table in its own order; "m" sorts before "mo" because a
  // prefix compares less.
  std::sort(read.begin(), read.end(), [](const formatEntry* a, const formatEntry* b) { return a->letters < b->letters; });
  std::string list;
  for (const formatEntry* entry : read)
    list += (list.empty() ? "" : ", ") + std::string(entry->letters) + " (" + std::string(entry->name) + ")";
  return list;
}
