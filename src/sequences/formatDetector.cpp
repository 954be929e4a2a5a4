#include "sequences/formatDetector.h"

#include <cctype>

#include "common/errorMsg.h"
#include "common/someUtil.h"
#include "sequences/alignmentLayout.h"

namespace {

bool beginsWithWord(const std::string& line, const std::string& word) {
  if (line.size() < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(line[k])) != word[k]) return false;
  }
  return true;
}

bool holdsTwoNumbers(const std::string& line) {
  int count = 0;
  int length = 0;
  std::string::const_iterator cursor = line.begin();
  return fromStringIterToInt(cursor, line.end(), count) && fromStringIterToInt(cursor, line.end(), length);
}

std::string where(const alignmentLayout& layout) {
  return layout.problemLine() > 0 ? "line " + std::to_string(layout.problemLine()) + ": " + layout.problem()
                                  : layout.problem();
}

bool sameRecords(const alignmentLayout& a, const alignmentLayout& b) {
  if (a.records().size() != b.records().size()) return false;
  for (std::size_t i = 0; i < a.records().size(); ++i) {
    if (a.records()[i].name != b.records()[i].name || a.records()[i].residues != b.records()[i].residues) return false;
  }
  return true;
}

}  // namespace

alignmentFormat formatDetector::detect(const std::vector<std::string>& lines, const std::string& source) {
  std::size_t first = 0;
  while (first < lines.size() && lines[first].find_first_not_of(" \t") == std::string::npos) ++first;
  if (first == lines.size()) {
    errorMsg::reportError(source +
                              ": the file is empty; expected an alignment in mase, clustal, fasta, molphy, "
                              "phylip or NEXUS format",
                          1);
  }
  const std::string& line = lines[first];
  const std::string trimmed = line.substr(line.find_first_not_of(" \t"));
  if (beginsWithWord(trimmed, "#nexus")) return alignmentFormat::nexus;
  if (beginsWithWord(line, "clustal")) return alignmentFormat::clustal;
  if (line[0] == '>') return alignmentFormat::fasta;
  if (line[0] == ';') return alignmentFormat::mase;
  if (holdsTwoNumbers(line)) {
    const alignmentLayout phylip(alignmentFormat::phylip, lines);
    const alignmentLayout molphy(alignmentFormat::molphy, lines);
    if (phylip.fits() && !molphy.fits()) return alignmentFormat::phylip;
    if (molphy.fits() && !phylip.fits()) return alignmentFormat::molphy;
    // A name on a line of its own, then the residues: both formats lay it
    // out alike (sequential phylip with names apart), and it is molphy.
    if (phylip.fits() && sameRecords(phylip, molphy)) return alignmentFormat::molphy;
    if (phylip.fits()) {
      errorMsg::reportError(source + ": the file reads both as phylip and as molphy; give its format", 1);
    }
    std::vector<std::string> message{source + ", line " + std::to_string(first + 1) +
                                         ": a header of the number of sequences and their length, but the file fits "
                                         "neither phylip nor molphy:",
                                     "as phylip, " + where(phylip), "as molphy, " + where(molphy)};
    std::size_t filled = 0;
    for (const std::string& each : lines) filled += each.find_first_not_of(" \t") == std::string::npos ? 0 : 1;
    if (filled == 1)
      message.push_back("the whole file is this one line of " + std::to_string(line.size()) +
                        " characters: the header, names and residues need lines of their own");
    errorMsg::reportError(message, 1);
  }
  errorMsg::reportError(source + ", line " + std::to_string(first + 1) + ": found \"" + line +
                            "\"; expected \"#NEXUS\", a line beginning with CLUSTAL, a fasta name line beginning with "
                            "\">\", a mase remark line beginning with \";\", or the number of sequences and their "
                            "length (phylip, molphy)",
                        1);
}
