#ifndef VANTREL_SEQUENCES_ALIGNMENTINPUT_H
#define VANTREL_SEQUENCES_ALIGNMENTINPUT_H

#include <cstddef>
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
// The five line formats are laid out by the format's rules
// (alignmentLayout), with the line of every piece, and the sequences are
// made from that layout: lines of any length up to the bound of the file
// reader (boundedLineReader::LONG_LINE), phylip relaxed or strict,
// interleaved or sequential. Every residue is checked against the alphabet
// first, so that a fault is found with its line. NEXUS is read by
// nexusFormat.
//
// Beyond the formats' own rules: at least 3 sequences, every one named, and
// no name used twice; in phylip and molphy a "." in any sequence but the
// first is PAML's match character, the first sequence's character in that
// column. A UTF-8 byte order mark is skipped and lone carriage returns are
// line ends. Columns of gaps only, and columns without any informative
// character, are kept and listed.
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
    // The 0-based columns, not all gaps, in which no sequence holds an
    // informative character (only gaps, "?", "*", ".", X, and N for
    // nucleotides), ascending.
    std::vector<int> noDataColumns;
    // The characters of every sequence as read (match characters resolved),
    // upper case, in the order of the container.
    std::vector<std::string> residues;
    // How phylip was laid out ("strict (a name field of 10 characters),
    // interleaved", ...); empty for the other formats.
    std::string layout;
    // The "." resolved as the first sequence's character (phylip, molphy).
    std::size_t matchCharacters = 0;
    // What the log says of the reading: a skipped byte order mark, CR line
    // ends.
    std::vector<std::string> notes;
    // What the user should see on standard error and in the log: residues
    // that look like the other type than the one asked for, fewer than 4
    // sequences, NEXUS blocks not read.
    std::vector<std::string> warnings;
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

  // The cause of a failed open for a message ("permission denied", ...).
  static std::string openFailure(int error);

  static constexpr int minimumSequences = 3;
  // Below this many sequences the reading warns.
  static constexpr int fewSequences = 4;
};

#endif
