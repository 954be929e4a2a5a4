/*
 * Reads fasta records in one walk over the lines, where a single index moves from name line to
 * name line. Each turn of the outer loop takes a name and joins the lines up to the next name into
 * one sequence. The checks on the whole container follow once the lines are used up.
 */
#include "sequences/fastaFormat.h"

#include <string>
#include <vector>

#include "common/errorMsg.h"
#include "common/inputText.h"
#include "common/logFile.h"
#include "common/someUtil.h"
#include "sequences/sequenceUtility.h"

namespace {

const char* const emptyFileMessage = "unable to open file, or file is empty in fasta format";

bool isNameLine(const std::string& line) { return !line.empty() && line[0] == '>'; }

}  // namespace

sequenceContainer1G fastaFormat::read(std::istream& in, const alphabet* alph) { return read(in, alph, std::string()); }

sequenceContainer1G fastaFormat::read(std::istream& in, const alphabet* alph, const std::string& source) {
  std::vector<std::string> lines;
  putFileIntoVectorStringArray(in, lines);
  if (lines.empty()) errorMsg::reportError(emptyFileMessage, 1);

  sequenceContainer1G sc;
  const std::size_t n = lines.size();
  std::size_t i = 0;
  int id = 0;
  while (i < n) {
    if (lines[i].empty()) {
      ++i;
      continue;
    }
    if (!isNameLine(lines[i])) {
      LOG(0, "problem in line: " << inputText::escaped(lines[i]) << std::endl);
      errorMsg::reportError("Error reading fasta file, error finding sequence name starting with >", 1);
    }
    refuseControlInName(lines[i].substr(1), i, source);
    // The index moves past the name here, so the loop below starts at the first sequence line.
    const std::string name = lines[i++].substr(1);
    std::string text;
    while (i < n && !isNameLine(lines[i])) text += lines[i++];
    sc.add(sequence(takeCharOutOfString(" ", text), name, "", id, alph));
    ++id;
  }

  // A file of empty lines only passes the first check but yields no record, and sc[id - 1] below
  // needs at least one.
  if (sc.numberOfSeqs() == 0) errorMsg::reportError(emptyFileMessage, 1);
  // A last record cut off after its name line would otherwise only show up
  // as a length difference.
  if (sc.numberOfSeqs() > 1 && sc[id - 1].seqLen() == 0 && sc[0].seqLen() > 0) {
    // After the loop id equals the number of records: with three records it is 3, the last is
    // sc[2], and the message says number 3.
    errorMsg::reportError("Error reading fasta file, the record number " + int2string(id) + " (name " +
                              sc[id - 1].name() + ") ends the file before its sequence",
                          1);
  }
  makeSureAllSeqAreSameLength(sc);
  return sc;
}
