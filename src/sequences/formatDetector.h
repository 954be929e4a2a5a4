#ifndef VANTREL_SEQUENCES_FORMATDETECTOR_H
#define VANTREL_SEQUENCES_FORMATDETECTOR_H

#include <string>
#include <vector>

#include "sequences/alignmentFormat.h"

// Tells the format of an alignment from its content, by its first non-empty
// line: "#NEXUS" (any case) is nexus, a word "clustal" (any case) is
// clustal, ">" is fasta, ";" is mase, and two numbers are phylip or molphy,
// told apart by laying the file out as each (alignmentLayout): the one that
// fits is the format (molphy when both give the same sequences).
class formatDetector {
 public:
  formatDetector() = delete;

  // The format of lines (line ends removed) of the file source. An empty
  // file, a first line of none of these kinds, and a file that fits both
  // phylip and molphy with different sequences, or neither, stop the program with a message naming
  // source, the line and what was expected.
  static alignmentFormat detect(const std::vector<std::string>& lines, const std::string& source);
};

#endif
