/*
 * Reads PHYLIP text into an alignment with one loop for both the sequential and the interleaved
 * layout. The header line sets the expected number of sequences and columns; each later non-empty
 * line either starts a sequence or extends one already started. Sequences grow in a plain vector
 * and enter the container only at the end, where lengths and counts are checked.
 */
#include "sequences/phylipFormat.h"

#include <string>
#include <vector>

#include "common/errorMsg.h"
#include "common/someUtil.h"
#include "sequences/sequenceUtility.h"

sequenceContainer1G phylipFormat::read(std::istream& in, const alphabet* alph) { return read(in, alph, std::string()); }

sequenceContainer1G phylipFormat::read(std::istream& in, const alphabet* alph, const std::string& source) {
  static const char* const numberMessage = "Error reading number of sequences while reading PHYLIP sequence format";
  std::vector<std::string> lines;
  putFileIntoVectorStringArray(in, lines);
  if (lines.empty()) errorMsg::reportError(numberMessage, 1);

  int numberOfSeqs = 0;
  int declaredLength = 0;
  std::string::const_iterator cursor = lines[0].begin();
  // Both calls share cursor, so the length is looked for behind the count.
  if (!fromStringIterToInt(cursor, lines[0].end(), numberOfSeqs) || numberOfSeqs == 0) {
    errorMsg::reportError(numberMessage, 1);
  }
  if (!fromStringIterToInt(cursor, lines[0].end(), declaredLength)) {
    errorMsg::reportError("Error reading the sequences length while reading PHYLIP sequence format", 1);
  }

  std::vector<sequence> seqs;
  const std::size_t n = static_cast<std::size_t>(numberOfSeqs);
  std::size_t k = 0;  // non-empty lines after the header
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty()) continue;
    if (seqs.size() < n) {
      const std::size_t blank = line.find(' ');
      const std::string name = line.substr(0, blank);
      refuseControlInName(name, i, source);
      // A line without a blank is all name and starts an empty sequence, whose residues can follow
      // on later lines.
      const std::string residues =
          blank == std::string::npos ? std::string() : takeCharOutOfString(" ", line.substr(blank));
      seqs.emplace_back(residues, name, "", static_cast<int>(seqs.size()), alph);
    } else {
      // k has also counted the name lines: with n = 3 the first later line has k = 3 and goes to
      // sequence 0, the next to sequence 1. Lines for a full sequence are counted too, which keeps
      // this rotation in step.
      sequence& seq = seqs[k % n];
      if (seq.seqLen() < declaredLength) seq += sequence(takeCharOutOfString(" ", line), seq.name(), "", seq.id(), alph);
    }
    ++k;
  }

  sequenceContainer1G sc;
  for (const sequence& seq : seqs) sc.add(seq);
  // Must come before the length check below, because sc.seqLen() looks at the first sequence
  // alone.
  makeSureAllSeqAreSameLength(sc);
  if (sc.numberOfSeqs() != numberOfSeqs) {
    errorMsg::reportError("Error reading PHYLIP sequence format, the file declares " + int2string(numberOfSeqs) +
                              " sequences but holds " + int2string(sc.numberOfSeqs()),
                          1);
  }
  if (sc.seqLen() != declaredLength) {
    errorMsg::reportError("Error reading PHYLIP sequence format, the sequences hold " + int2string(sc.seqLen()) +
                              " characters but the file declares " + int2string(declaredLength),
                          1);
  }
  return sc;
}
