/*
 * Picks the format of an alignment by running the first-line test of each table row on the first
 * non-blank line. One match settles it; several matches are laid out in full by byLayout, which
 * compares the results; no match is reported with the list of expected first lines. The rows are
 * taken in detection rank order, which also fixes the order of names in messages. Failing paths
 * end in reportError with no return after it, so they rely on that call not coming back.
 */
#include "sequences/formatDetector.h"

#include <algorithm>

#include "common/errorMsg.h"
#include "sequences/alignmentLayout.h"
#include "sequences/formatTable.h"

namespace {

std::string where(const alignmentLayout& layout) {
  return layout.problemLine() > 0 ? "line " + std::to_string(layout.problemLine()) + ": " + layout.problem()
                                  : layout.problem();
}

// Names and residues must agree in the same order. Line numbers and pieces are ignored, so two
// layouts that cut the text differently can still match.
bool sameRecords(const alignmentLayout& a, const alignmentLayout& b) {
  if (a.records().size() != b.records().size()) return false;
  for (std::size_t i = 0; i < a.records().size(); ++i) {
    if (a.records()[i].name != b.records()[i].name || a.records()[i].residues != b.records()[i].residues) return false;
  }
  return true;
}

// The table's rows in the order of their detection rank.
std::vector<const formatEntry*> byRank() {
  std::vector<const formatEntry*> rows;
  for (const formatEntry& entry : formatTable::entries()) rows.push_back(&entry);
  // std::sort does not keep the order of equal elements, so two rows with the same rank would come
  // out in an unspecified order.
  std::sort(rows.begin(), rows.end(),
            [](const formatEntry* a, const formatEntry* b) { return a->detectionRank < b->detectionRank; });
  return rows;
}

// "a, b, or c (x, y)": every expected first line, those that several
// formats share followed by their names.
std::string expectedFirstLines() {
  std::vector<std::string> texts;
  std::vector<std::string> names;
  for (const formatEntry* entry : byRank()) {
    // Only the preceding text is compared, so formats that share a first line need neighbouring
    // ranks; otherwise their text would be listed twice.
    if (!texts.empty() && texts.back() == entry->firstLineText) {
      names.back() += ", " + std::string(entry->name);
      continue;
    }
    texts.emplace_back(entry->firstLineText);
    names.emplace_back(entry->name);
  }
  std::string text;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // A comma shows that names were merged above, which holds as long as no format name contains
    // one itself.
    const bool shared = names[i].find(',') != std::string::npos;
    text += (i == 0 ? "" : i + 1 == texts.size() ? ", or " : ", ") + texts[i] + (shared ? " (" + names[i] + ")" : "");
  }
  return text;
}

// "phylip and as molphy", "phylip nor molphy".
std::string joined(const std::vector<const formatEntry*>& rows, const std::string& join) {
  std::string text;
  for (const formatEntry* entry : rows) text += (text.empty() ? "" : join) + std::string(entry->name);
  return text;
}

// Formats that share a first line, told apart by laying the file out as
// each: the one that fits, or the preferred one when all that fit give the
// same sequences.
alignmentFormat byLayout(const std::vector<const formatEntry*>& candidates, const std::vector<std::string>& lines,
                         std::size_t first, const std::string& source) {
  // layouts[i] belongs to candidates[i]. Layouts that do not fit are kept too, because the final
  // message quotes the problem of each.
  std::vector<alignmentLayout> layouts;
  std::vector<const formatEntry*> fitting;
  for (const formatEntry* entry : candidates) {
    layouts.emplace_back(entry->format, lines);
    if (layouts.back().fits()) fitting.push_back(entry);
  }
  if (fitting.size() == 1) return fitting.front()->format;
  if (!fitting.empty()) {
    // The search cannot miss, as fitting holds only pointers taken from candidates. The reference
    // stays valid because layouts no longer grows.
    const alignmentLayout& one = layouts[static_cast<std::size_t>(
        std::find(candidates.begin(), candidates.end(), fitting.front()) - candidates.begin())];
    bool alike = true;
    const formatEntry* preferred = nullptr;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (!layouts[i].fits()) continue;
      // Comparing each fitting layout with the first one is enough: if all equal it, they equal
      // each other.
      alike = alike && sameRecords(one, layouts[i]);
      if (candidates[i]->preferredWhenAlike) preferred = candidates[i];
    }
    // Without a preferred row among the fitting ones, even identical sequences end in the error
    // below.
    if (alike && preferred != nullptr) return preferred->format;
    errorMsg::reportError(source + ": the file reads both as " + joined(fitting, " and as ") + "; give its format", 1);
  }
  const std::string& line = lines[first];
  std::vector<std::string> message{source + ", line " + std::to_string(first + 1) + ": a header of " +
                                   std::string(candidates.front()->firstLineText) + ", but the file fits neither " +
                                   joined(candidates, " nor ") + ":"};
  for (std::size_t i = 0; i < candidates.size(); ++i)
    message.push_back("as " + std::string(candidates[i]->name) + ", " + where(layouts[i]));
  // Counts the lines holding more than blanks and tabs. A count of 1 means the header line is the
  // whole text, as when line breaks were lost, and the message gets a hint about it.
  std::size_t filled = 0;
  for (const std::string& each : lines) filled += each.find_first_not_of(" \t") == std::string::npos ? 0 : 1;
  if (filled == 1)
    message.push_back("the whole file is this one line of " + std::to_string(line.size()) +
                      " characters: the header, names and residues need lines of their own");
  errorMsg::reportError(message, 1);
}

}  // namespace

alignmentFormat formatDetector::detect(const std::vector<std::string>& lines, const std::string& source) {
  std::size_t first = 0;
  while (first < lines.size() && lines[first].find_first_not_of(" \t") == std::string::npos) ++first;
  // Also true when there are no lines at all or only blank ones; past this point lines[first]
  // exists.
  if (first == lines.size()) {
    errorMsg::reportError(source + ": the file is empty; expected an alignment in " + formatTable::shownNames() +
                              " format",
                          1);
  }
  const std::string& line = lines[first];
  std::vector<const formatEntry*> candidates;
  // The loop does not stop at the first match, since a second one is what shows that the first
  // line alone cannot decide.
  for (const formatEntry* entry : byRank())
    if (entry->firstLine(line)) candidates.push_back(entry);
  if (candidates.size() == 1) return candidates.front()->format;
  if (candidates.size() > 1) return byLayout(candidates, lines, first, source);
  errorMsg::reportError(source + ", line " + std::to_string(first + 1) + ": found \"" + line + "\"; expected " +
                            expectedFirstLines(),
                        1);
}
