/*
 * Reads and writes mase alignments. Reading takes two passes over the lines: the first collects
 * the general remarks, the second builds the records, each from its remark lines, a name line and
 * sequence text. Writing gives each record at least one remark line, because the reader refuses a
 * record that starts without one.
 */
#include "sequences/maseFormat.h"

#include <string>
#include <vector>

#include "common/errorMsg.h"
#include "common/inputText.h"
#include "common/logFile.h"
#include "common/someUtil.h"
#include "sequences/sequenceUtility.h"

namespace {

bool isGeneralRemark(const std::string& line) { return line.size() >= 2 && line[0] == ';' && line[1] == ';'; }

bool beginsWithSemicolon(const std::string& line) { return !line.empty() && line[0] == ';'; }

std::string recordLabel(int id) { return "the record number " + int2string(id + 1); }

}  // namespace

sequenceContainer1G maseFormat::read(std::istream& in, const alphabet* alph) { return read(in, alph, std::string()); }

sequenceContainer1G maseFormat::read(std::istream& in, const alphabet* alph, const std::string& source) {
  if (in.fail()) errorMsg::reportError("unable to read mase format, could not open file", 1);
  std::vector<std::string> lines;
  putFileIntoVectorStringArray(in, lines);

  sequenceContainer1G sc;
  for (const std::string& line : lines) {
    // The lines are stored whole, with their ";;", which lets write put them out unchanged.
    if (isGeneralRemark(line)) sc.addGeneralRemark(line);
  }

  const std::size_t n = lines.size();
  std::size_t i = 0;
  int id = 0;
  while (i < n) {
    if (lines[i].empty() || isGeneralRemark(lines[i])) {
      ++i;
      continue;
    }
    if (!beginsWithSemicolon(lines[i])) {
      LOG(5, "problem in line: " << inputText::escaped(lines[i]) << std::endl);
      errorMsg::reportError("Error reading mase file, error finding sequence remark", 1);
    }
    // Kept apart because remark may grow to several lines, while the message below quotes only the
    // first.
    const std::string firstRemarkLine = lines[i];
    std::string remark = lines[i++];
    while (i < n && beginsWithSemicolon(lines[i])) remark += "\n" + lines[i++];
    while (i < n && lines[i].empty()) ++i;
    // Remark lines at the end of the file with no name after them stop here, before lines[i] is
    // read out of range.
    if (i == n) {
      errorMsg::reportError("Error reading mase file, " + recordLabel(id) + " (remark " + firstRemarkLine +
                                ") ends the file before its name line",
                            1);
    }
    refuseControlInName(lines[i], i, source);
    const std::string name = lines[i++];
    std::string text;
    while (i < n && !beginsWithSemicolon(lines[i])) text += takeCharOutOfString("0123456789 ", lines[i++]);
    sc.add(sequence(text, name, remark, id, alph));
    ++id;
  }

  if (sc.numberOfSeqs() == 0) errorMsg::reportError("Error reading mase file, no sequence found in the file", 1);
  // A last record cut off after its name line would otherwise only show up
  // as a length difference.
  if (sc.numberOfSeqs() > 1 && sc[id - 1].seqLen() == 0 && sc[0].seqLen() > 0) {
    // recordLabel adds 1 to the id it gets, so the last record is passed as id - 1.
    errorMsg::reportError("Error reading mase file, " + recordLabel(id - 1) + " (name " + sc[id - 1].name() +
                              ") ends the file before its sequence",
                          1);
  }
  makeSureAllSeqAreSameLength(sc);
  return sc;
}

void maseFormat::write(std::ostream& out, const sequenceContainer1G& sd) {
  if (sd.generalRemarks().empty()) {
    out << ";;\n;;\n";
  } else {
    for (const std::string& remark : sd.generalRemarks()) out << remark << "\n";
  }
  for (const sequence& seq : sd) {
    if (seq.remark().empty()) {
      // The line cannot be left out: on reading back, the name would stand where a remark is
      // expected.
      out << ";\n";
    } else {
      // A remark read from mase already begins each of its lines with ";";
      // a line that does not gets one, so that the file reads back.
      std::size_t start = 0;
      // Cuts the remark at its line feeds. For "a\nb" the first turn writes ";a" and moves start
      // to 2; the second finds no further line feed, writes ";b" and leaves. The exit test follows
      // the output so that the last piece is written too.
      while (true) {
        const std::size_t stop = seq.remark().find('\n', start);
        const std::string line = seq.remark().substr(start, stop == std::string::npos ? std::string::npos : stop - start);
        if (!beginsWithSemicolon(line)) out << ';';
        out << line << "\n";
        if (stop == std::string::npos) break;
        start = stop + 1;
      }
    }
    out << seq.name() << "\n" << seq.toString() << "\n";
  }
}
