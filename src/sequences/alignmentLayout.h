#ifndef VANTREL_SEQUENCES_ALIGNMENTLAYOUT_H
#define VANTREL_SEQUENCES_ALIGNMENTLAYOUT_H

#include <string>
#include <utility>
#include <vector>

#include "sequences/alignmentFormat.h"

// The records of an alignment text as one of the line formats (mase,
// clustal, fasta, molphy, phylip) lays them out, by the same rules as the
// format's reader, with the line every piece came from; no alphabet is
// involved. It finds where a file departs from its format, so that the
// departure can be reported by line, and it tells phylip from molphy.
//
// Phylip is laid out as relaxed (a name, blanks, the residues) or strict (a
// name field of 10 characters, which may touch the residues), interleaved or
// sequential: the first of these layouts, in this order, that gives every
// sequence exactly the declared length.
class alignmentLayout {
 public:
  struct record {
    std::string name;
    int nameLine = 0;      // 1-based
    std::string residues;  // the characters the reader hands to the alphabet
    // (offset in residues, line) of each line's piece, offsets increasing.
    std::vector<std::pair<std::size_t, int>> pieces;

    // The line of the residue at offset; the name line when there is none.
    int lineOf(std::size_t offset) const;
  };

  // Lays out lines (line ends removed) as format, which must not be
  // automatic or nexus.
  alignmentLayout(alignmentFormat format, const std::vector<std::string>& lines);

  bool fits() const { return _problemText.empty(); }
  // Where and how the text departs from the format: the 1-based line (0 for
  // the file as a whole) and what was found against what was expected.
  int problemLine() const { return _problemLine; }
  const std::string& problem() const { return _problemText; }
  const std::vector<record>& records() const { return _records; }

  // How a phylip file was laid out, for the log: "relaxed (a name, blanks,
  // the residues), interleaved" and the like; empty for the other formats.
  std::string phylipLayoutName() const;

  static constexpr std::size_t strictNameWidth = 10;

 private:
  // The table's rows name the layout of each line format.
  friend class formatTable;
  enum class phylipLayout { none, relaxedInterleaved, relaxedSequential, strictInterleaved, strictSequential };
  alignmentLayout() = default;
  void layPhylipAs(phylipLayout kind, const std::vector<std::string>& lines, int count, int length);

  void fail(int line, const std::string& text);
  void layMase(const std::vector<std::string>& lines);
  void layClustal(const std::vector<std::string>& lines);
  void layFasta(const std::vector<std::string>& lines);
  void layMolphy(const std::vector<std::string>& lines);
  void layPhylip(const std::vector<std::string>& lines);
  void checkLengths(int declaredLength, bool exactly);

  std::vector<record> _records;
  int _problemLine = 0;
  std::string _problemText;
  phylipLayout _phylip = phylipLayout::none;
};

#endif
