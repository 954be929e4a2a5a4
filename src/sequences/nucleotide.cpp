/*
 * Maps nucleotide characters to integer codes and back, and tells which of the four states an
 * observed code allows. The codes 0 to 15 index both the table built in the constructor and the
 * letters of fromInt, so fromChar, the table and fromInt must keep the same order. Gaps and "."
 * have negative codes outside the table and are handled before it is indexed.
 */
#include "sequences/nucleotide.h"

#include <vector>

#include "common/errorMsg.h"

nucleotide::nucleotide() : _relation(4, Vint(16, 0)) {
  // For each observed code 0-15, the states it allows, as a word over "ACGT".
  static const char* const allowed[16] = {"A",   "C",   "G",   "T",   "T",   "AG",  "CT",  "GT",
                                          "AC",  "CG",  "AT",  "CGT", "AGT", "ACT", "ACG", "ACGT"};
  static const char* const states = "ACGT";
  for (int code = 0; code < 16; ++code) {
    for (int state = 0; state < 4; ++state) {
      // Code 5 (R) allows "AG", so it gets 1 for the states 0 and 2 and 0 for 1 and 3. T and U,
      // codes 3 and 4, both allow only state 3.
      _relation[state][code] = std::string(allowed[code]).find(states[state]) != std::string::npos ? 1 : 0;
    }
  }
}

int nucleotide::relations(int charInSeq, int charToCheck) const {
  // Tested before the ranges, so that a gap gets its own message, whatever the state.
  if (charInSeq == gapCode) {
    errorMsg::reportError("gaps in the sequences. Either change gaps to ? or remove gap positions", 1);
  }
  // The code -2 lies inside the range tested but belongs to no character in fromChar, so it is
  // refused by name.
  if (charToCheck < 0 || charToCheck >= 4 || charInSeq < dotCode || charInSeq == -2 || charInSeq > 15) {
    errorMsg::reportError("nucleotide::relations: the code " + std::to_string(charInSeq) + " or the state " +
                              std::to_string(charToCheck) + " is out of range",
                          1);
  }
  if (charInSeq == dotCode) return 1;  // "." is missing data, like N
  return _relation[charToCheck][charInSeq];
}

int nucleotide::fromChar(const std::string& text, int pos) const {
  if (pos < 0 || static_cast<std::size_t>(pos) >= text.size()) {
    errorMsg::reportError("nucleotide::fromChar: position " + std::to_string(pos) + " is outside a text of " +
                              std::to_string(text.size()) + " characters",
                          1);
  }
  // The cast follows the range check, which has already ruled out a negative position.
  return fromChar(text[static_cast<std::size_t>(pos)]);
}

int nucleotide::fromChar(char c) const {
  switch (c) {
    case 'A': case 'a': return 0;
    case 'C': case 'c': return 1;
    case 'G': case 'g': return 2;
    case 'T': case 't': return 3;
    case 'U': case 'u': return 4;
    case 'R': case 'r': return 5;
    case 'Y': case 'y': return 6;
    case 'K': case 'k': return 7;
    case 'M': case 'm': return 8;
    case 'S': case 's': return 9;
    case 'W': case 'w': return 10;
    case 'B': case 'b': return 11;
    case 'D': case 'd': return 12;
    case 'H': case 'h': return 13;
    case 'V': case 'v': return 14;
    // These characters share one code, so fromInt writes any of them back as "N".
    case 'N': case 'n': case 'X': case 'x': case '?': case '*': return 15;
    case '-': case '_': return -1;
    case '.': return -3;
    default:
      errorMsg::reportError(std::vector<std::string>{
          std::string(" The nucleotide sequences contained the character: ") + c,
          " The nucleotide was not one of the following: ", "A, C, G, T, X, -, ?", "a, c, g, t, x, _, *"},
          1);
  }
}

// Undoes fromChar up to case and shared codes: "-" has the code -1 and comes back as "_", which
// fromChar reads as -1 again.
std::string nucleotide::fromInt(int code) const {
  static const char* const letters = "ACGTURYKMSWBDHVN";
  if (code >= 0 && code <= 15) return std::string(1, letters[code]);
  switch (code) {
    case -1: return "_";
    case -3: return ".";
    default:
      errorMsg::reportError(std::vector<std::string>{
          " unable to print nucleotide. nucleotide was not one of the following: ", "A, C, G, T, -, ?",
          "a, c, g, t, _, *"},
          1);
  }
}
