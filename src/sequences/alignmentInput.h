#ifndef VANTREL_SEQUENCES_ALIGNMENTINPUT_H
#define VANTREL_SEQUENCES_ALIGNMENTINPUT_H

#include <memory>
#include <string>
#include <vector>

#include "sequences/alignmentFormat.h"
#include "sequences/alphabet.h"
#include "sequences/sequenceContainer1G.h"

// The reading of a user's alignment: any of the five line formats or NEXUS,
// the format told from the content and the residue type from the residues
// unless given, and every fault reported with the file, the line where the
// format has lines, and what was expected.
//
// The five line formats are read by their own readers (maseFormat, ...), so
// the container is exactly what those give; before that the file is laid
// out by the format's rules (alignmentLayout) and every residue is checked
// against the alphabet, so that a fault is found with its line. NEXUS is
// read by nexusFormat.
//
// Beyond the formats' own rules: at least 3 sequences, and no name used
// twice. Columns of gaps only are kept and listed.
class alignmentInput {
 public:
  alignmentInput() = delete;

  struct result {
    // The alphabet the sequences point to; it lives as long as the result.
    std::unique_ptr<alphabet> alph;
    sequenceContainer1G container;
    alignmentFormat format = alignmentFormat::automatic;  // as read
    residueType type = residueType::automatic;            // as read
    bool rna = false;  // nucleotides with U and no T (detected) or NEXUS DATATYPE=RNA
    // The 0-based columns in which every sequence holds a gap, ascending.
    std::vector<int> allGapColumns;
  };

  // Reads the file at path. A format or type other than automatic overrides
  // the detection. A file that cannot be opened, and every fault of the
  // content, stop the program with a message that begins with path.
  static result read(const std::string& path, alignmentFormat format = alignmentFormat::automatic,
                     residueType type = residueType::automatic);
  // The same for text, source being the name the messages give.
  static result readText(const std::string& text, const std::string& source,
                         alignmentFormat format = alignmentFormat::automatic,
                         residueType type = residueType::automatic);

  static constexpr int minimumSequences = 3;
};

#endif
