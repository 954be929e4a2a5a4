/*
 * Reads a clustal text into a container, joining the pieces of each name across the blocks. Each
 * line is cut at its first blank into name and residues, and the map decides whether it starts a
 * sequence or lengthens one. The line tests and the cut follow the same rules as layClustal in
 * alignmentLayout; a change on one side alone would make the two disagree about a file.
 */
#include "sequences/clustalFormat.h"

#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/errorMsg.h"
#include "common/someUtil.h"
#include "sequences/sequenceUtility.h"

namespace {

const char* const emptyFileMessage = "unable to open file, or file is empty in clustal format";

bool beginsWithClustal(const std::string& line) {
  static const std::string word = "clustal";
  if (line.size() < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(line[k])) != word[k]) return false;
  }
  return true;
}

// Empty lines, conservation lines (they begin with a blank) and lines of
// blanks only hold no sequence.
bool holdsNoSequence(const std::string& line) {
  return line.empty() || (line.size() > 1 && line[0] == ' ') || line.find_first_not_of(' ') == std::string::npos;
}

}  // namespace

sequenceContainer1G clustalFormat::read(std::istream& in, const alphabet* alph) { return read(in, alph, std::string()); }

sequenceContainer1G clustalFormat::read(std::istream& in, const alphabet* alph, const std::string& source) {
  std::vector<std::string> lines;
  putFileIntoVectorStringArray(in, lines);
  // Comes before the test of the first word, which needs lines[0] to exist.
  if (lines.empty()) errorMsg::reportError(emptyFileMessage, 1);
  if (!beginsWithClustal(lines[0])) {
    errorMsg::reportError("first word in clusltal sequence file format must be clustal", 1);
  }

  // Sequences in order of first appearance; the map gives the id of a name.
  std::vector<sequence> seqs;
  std::unordered_map<std::string, int> idOfName;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (holdsNoSequence(line)) continue;
    const std::size_t blank = line.find(' ');
    const std::string name = line.substr(0, blank);
    refuseControlInName(name, i, source);
    const std::string residues = blank == std::string::npos ? std::string() : takeCharOutOfString(" ", line.substr(blank));
    const auto found = idOfName.find(name);
    if (found == idOfName.end()) {
      const int id = static_cast<int>(seqs.size());
      // The id is also the position in seqs, because both are taken just before the sequence is
      // added; the other branch indexes by it.
      idOfName.emplace(name, id);
      seqs.emplace_back(residues, name, "", id, alph);
    } else {
      seqs[static_cast<std::size_t>(found->second)] += sequence(residues, name, "", found->second, alph);
    }
  }
  if (seqs.empty()) errorMsg::reportError(emptyFileMessage, 1);

  sequenceContainer1G sc;
  // The container is filled only after the last line, since any block may still lengthen a
  // sequence, and lengths can be compared only then.
  for (const sequence& seq : seqs) sc.add(seq);
  makeSureAllSeqAreSameLength(sc);
  return sc;
}
