/*
 * Reads molphy alignments, where nothing marks a name line: only the declared length tells where a
 * record's text ends and the next name begins. The header is therefore read first, and the records
 * are then cut by counting characters. The checks at the end compare the result with the header,
 * after the sequences have been found equally long.
 */
#include "sequences/molphyFormat.h"

#include <string>
#include <vector>

#include "common/errorMsg.h"
#include "common/someUtil.h"
#include "sequences/sequenceUtility.h"

sequenceContainer1G molphyFormat::read(std::istream& in, const alphabet* alph) { return read(in, alph, std::string()); }

sequenceContainer1G molphyFormat::read(std::istream& in, const alphabet* alph, const std::string& source) {
  std::vector<std::string> lines;
  putFileIntoVectorStringArray(in, lines);
  if (lines.empty()) errorMsg::reportError("unable to open file, or file is empty in molphy format", 1);

  int numberOfSeqs = 0;
  int declaredLength = 0;
  // The cursor is carried from the first number to the second, so the two reads must keep this
  // order.
  std::string::const_iterator cursor = lines[0].begin();
  if (!fromStringIterToInt(cursor, lines[0].end(), numberOfSeqs)) {
    errorMsg::reportError("Error reading number of sequences while reading MOLPHY sequence format", 1);
  }
  if (!fromStringIterToInt(cursor, lines[0].end(), declaredLength)) {
    errorMsg::reportError("Error reading the sequences length while reading MOLPHY sequence format", 1);
  }

  sequenceContainer1G sc;
  const std::size_t n = lines.size();
  // With a length of 20 and lines of 10 characters, the loop below takes a line at 0 and at 10
  // characters and stops at 20; the next line that is not empty is a name.
  const std::size_t wanted = static_cast<std::size_t>(declaredLength);
  std::size_t i = 1;
  int id = 0;
  while (i < n) {
    if (lines[i].empty()) {
      ++i;
      continue;
    }
    refuseControlInName(lines[i], i, source);
    const std::string name = lines[i++];
    // Whole lines, blanks included; the last one may run past the length.
    std::string text;
    while (i < n && text.size() < wanted) text += lines[i++];
    sc.add(sequence(text, name, "", id, alph));
    ++id;
  }

  if (sc.numberOfSeqs() == 0) errorMsg::reportError("unable to open file, or file is empty in molphy format", 1);
  // Must come before the length test below, which takes one length as that of all the sequences.
  makeSureAllSeqAreSameLength(sc);
  // A header that does not match the records means a truncated file or
  // records read with the wrong length (names taken as residues).
  if (sc.numberOfSeqs() != numberOfSeqs) {
    errorMsg::reportError("Error reading MOLPHY sequence format, the file declares " + int2string(numberOfSeqs) +
                              " sequences but holds " + int2string(sc.numberOfSeqs()),
                          1);
  }
  // Only shorter sequences are refused, since a last line may carry the text past the declared
  // length.
  if (sc.seqLen() < declaredLength) {
    errorMsg::reportError("Error reading MOLPHY sequence format, the sequences hold " + int2string(sc.seqLen()) +
                              " characters but the file declares " + int2string(declaredLength),
                          1);
  }
  return sc;
}
