#ifndef VANTREL_SEQUENCES_FORMATTABLE_H
#define VANTREL_SEQUENCES_FORMATTABLE_H

#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "sequences/alignmentFormat.h"
#include "sequences/alphabet.h"
#include "sequences/sequenceContainer1G.h"

class alignmentLayout;

// One alignment format the project reads: how users name it, how its first
// line tells it, its reader and its line layout. The help texts, the
// detector (formatDetector), the layout (alignmentLayout), the reading of
// users' alignments (alignmentInput), vantrel's -q letters and the fuzz
// targets are driven by the table.
struct formatEntry {
  alignmentFormat format;
  std::string_view name;       // as users write it (--format, any case) and messages give it
  std::string_view shownName;  // in the lists of formats: "NEXUS"
  // vantrel's -q letters (any case): the longest letters that begin the
  // argument choose; empty when vantrel does not read the format.
  std::string_view letters;

  // Detection by the first non-empty line of the file (as read, blanks
  // included): whether it may begin the format, and what the detector says
  // it expected. Formats with the same text share a first line (phylip and
  // molphy) and are told apart by their layouts.
  bool (*firstLine)(const std::string& line);
  std::string_view firstLineText;
  int detectionRank;       // the order of the expectations in the detector's message
  bool preferredWhenAlike;  // when several layouts fit with the same sequences

  // vantrel's reader of the format (messages naming the source); null when
  // only the reading of users' alignments takes it.
  sequenceContainer1G (*read)(std::istream& in, const alphabet* alph, const std::string& source);
  // The line layout (alignmentLayout) by the reader's rules; null for a
  // format read whole by a library (NEXUS, nexusFormat).
  void (alignmentLayout::*lay)(const std::vector<std::string>& lines);
  // A "." in any sequence but the first is PAML's match character.
  bool matchCharacters;
};

class formatTable {
public:
  formatTable() = delete;

  // Every format, in the order the lists give them.
  static const std::vector<formatEntry>& entries();
  // The entry of a format; null for automatic.
  static const formatEntry* find(alignmentFormat format);
  // The entry of vantrel's -q argument (the longest letters that begin it,
  // any case); null when none does.
  static const formatEntry* findByLetters(const std::string& argument);

  // The shown names joined: "mase, clustal, fasta, molphy, phylip or NEXUS".
  static std::string shownNames(const std::string& lastJoin = " or ");
  // The -q letters: "c (clustal), f (fasta), m (mase), mo (molphy), p (phylip)".
  static std::string letterList();
};

#endif
