/*
 * Classifies an alignment as nucleotide or amino acid in one pass over its characters. Each
 * character is first sorted into a kind; detect then counts the telling ones and remembers where
 * the first amino-only residue and the first U stand. The decision is taken from these counts and
 * places after the scan, except that a character of neither alphabet ends it at once. Whenever
 * problem is filled, type stays automatic.
 */
#include "sequences/dataTypeDetector.h"

#include <cctype>

namespace {

enum class kind { silent, nucleotideLetter, either, aminoOnly, uracil, neither };

// Folding to upper case first lets the cases list capitals alone. The cast to unsigned char is
// needed because toupper is undefined for most negative char values. J, O, blanks and digits end
// in the default.
kind kindOf(char raw) {
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw)));
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '?':
    case '*':
    case 'X': return kind::silent;
    case 'A':
    case 'C':
    case 'G':
    case 'T':
    case 'N': return kind::nucleotideLetter;
    case 'U': return kind::uracil;
    case 'R':
    case 'Y':
    case 'K':
    case 'M':
    case 'S':
    case 'W':
    case 'B':
    case 'D':
    case 'H':
    case 'V': return kind::either;
    case 'E':
    case 'F':
    case 'I':
    case 'L':
    case 'P':
    case 'Q':
    case 'Z': return kind::aminoOnly;
    default: return kind::neither;
  }
}

// Row -1 means not found, the same value a verdict uses when no single residue is to blame, so an
// empty place can go straight to undecided.
struct place {
  long row = -1;
  std::size_t column = 0;
  char c = 0;
  bool found() const { return row >= 0; }
};

// A character as a message shows it: quoted, or named when it does not show.
std::string quoted(char c) {
  if (c == '\t') return "a tab";
  if (std::isprint(static_cast<unsigned char>(c)) == 0) {
    static const char* const hex = "0123456789ABCDEF";
    // Without the cast a negative char would index outside the digits. Byte 31 gives 31 / 16 = 1
    // and 31 % 16 = 15, hence "0x1F".
    const unsigned byte = static_cast<unsigned char>(c);
    return std::string("the byte 0x") + hex[byte / 16] + hex[byte % 16];
  }
  return std::string("\"") + c + "\"";
}

}  // namespace

dataTypeDetector::verdict dataTypeDetector::detect(const std::vector<std::string>& rows) {
  verdict v;
  std::size_t telling = 0;
  std::size_t nucleotideLetters = 0;
  bool thymine = false;
  place firstAminoOnly;
  place firstUracil;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::string& row = rows[r];
    for (std::size_t col = 0; col < row.size(); ++col) {
      const kind k = kindOf(row[col]);
      if (k == kind::silent) continue;
      if (k == kind::neither) {
        // The prefix goes only before a quoted character, since a tab or a hidden byte is already
        // described in words.
        const bool shows = std::isprint(static_cast<unsigned char>(row[col])) != 0 && row[col] != '\t';
        v.problem = (shows ? "the character " : "") + quoted(row[col]) + " is neither a nucleotide nor an amino-acid code";
        v.row = static_cast<long>(r);
        v.column = col;
        return v;
      }
      ++telling;
      if (k == kind::nucleotideLetter || k == kind::uracil) ++nucleotideLetters;
      if (std::toupper(static_cast<unsigned char>(row[col])) == 'T') thymine = true;
      place* mark = k == kind::aminoOnly ? &firstAminoOnly : k == kind::uracil ? &firstUracil : nullptr;
      if (mark != nullptr && !mark->found()) *mark = place{static_cast<long>(r), col, row[col]};
    }
  }
  const auto undecided = [&v](const std::string& problem, const place& at) {
    v.problem = problem;
    v.row = at.row;
    v.column = at.column;
    return v;
  };
  if (telling == 0) {
    return undecided("no residue tells nucleotides from amino acids (only gaps, missing data and X)", place{});
  }
  // With 100 telling residues, 90 nucleotide letters reach the share and 89 do not.
  const bool mostlyNucleotide =
      static_cast<double>(nucleotideLetters) >= nucleotideShare * static_cast<double>(telling);
  if (firstAminoOnly.found() && firstUracil.found()) {
    return undecided("the residue " + quoted(firstAminoOnly.c) + " is no nucleotide but the alignment also holds " +
                         quoted(firstUracil.c) + ", which is no amino acid",
                     firstAminoOnly);
  }
  if (firstAminoOnly.found()) {
    if (mostlyNucleotide) {
      return undecided(
          "the residues look like nucleotides, but the residue " + quoted(firstAminoOnly.c) + " is no nucleotide code",
          firstAminoOnly);
    }
    v.type = residueType::amino;
    return v;
  }
  // Amino-only residues are ruled out by now, so a single U decides even below the share: "URYK"
  // has 1 nucleotide letter in 4, yet is nucleotide, and rna because it has no T.
  if (mostlyNucleotide || firstUracil.found()) {
    v.type = residueType::nucleotide;
    v.rna = firstUracil.found() && !thymine;
    return v;
  }
  return undecided(
      "only " + std::to_string(nucleotideLetters) + " of " + std::to_string(telling) +
          " residues are A, C, G, T, U or N, and every residue is a nucleotide code and an amino acid alike",
      place{});
}
