/*
 * Turns amino-acid letters into codes and back, and tells which of the 20 states a code allows.
 * The constructor fills a table once and relations looks the answer up there, after dealing with
 * the gap and "." codes itself. The letter order is written out in both fromChar and fromInt, and
 * the constructor names states by number, so a change of order must be made in all three.
 */
#include "sequences/amino.h"

#include <vector>

#include "common/errorMsg.h"

amino::amino() : _relation(24, Vint(20, 0)) {
  for (int code = -2; code <= 21; ++code) {
    for (int state = 0; state < 20; ++state) {
      // The unknown code fills its whole row and a plain state only its own column. B, code 20,
      // lands in row 22 with a 1 in columns 2 (N) and 3 (D).
      const bool related = code == state || code == -2 || (code == 20 && (state == 2 || state == 3)) ||
                           (code == 21 && (state == 5 || state == 6));
      _relation[code + 2][state] = related ? 1 : 0;
    }
  }
}

int amino::relations(int charInSeq, int charToCheck) const {
  // The range test below would let a gap through, as -1 lies between -3 and 21, so it is caught
  // first.
  if (charInSeq == gapCode) {
    errorMsg::reportError("gaps in the sequences. Either change gaps to ? or remove gap positions", 1);
  }
  if (charToCheck < 0 || charToCheck >= 20 || charInSeq < dotCode || charInSeq > 21) {
    errorMsg::reportError("amino::relations: the code " + std::to_string(charInSeq) + " or the state " +
                              std::to_string(charToCheck) + " is out of range",
                          1);
  }
  // This must come before the lookup: the table starts at code -2, and -3 would give row -1.
  if (charInSeq == dotCode) return 1;  // "." is missing data, like the unknown code
  return _relation[charInSeq + 2][charToCheck];
}

int amino::fromChar(const std::string& text, int pos) const {
  if (pos < 0 || static_cast<std::size_t>(pos) >= text.size()) {
    errorMsg::reportError("amino::fromChar: position " + std::to_string(pos) + " is outside a text of " +
                              std::to_string(text.size()) + " characters",
                          1);
  }
  return fromChar(text[static_cast<std::size_t>(pos)]);
}

// Several characters share a code, so the way back through fromInt does not restore the text: "x"
// becomes -2 and is written "*". The default branch returns no value and relies on reportError not
// coming back.
int amino::fromChar(char c) const {
  switch (c) {
    case 'A': case 'a': return 0;
    case 'R': case 'r': return 1;
    case 'N': case 'n': return 2;
    case 'D': case 'd': return 3;
    case 'C': case 'c': return 4;
    case 'Q': case 'q': return 5;
    case 'E': case 'e': return 6;
    case 'G': case 'g': return 7;
    case 'H': case 'h': return 8;
    case 'I': case 'i': return 9;
    case 'L': case 'l': return 10;
    case 'K': case 'k': return 11;
    case 'M': case 'm': return 12;
    case 'F': case 'f': return 13;
    case 'P': case 'p': return 14;
    case 'S': case 's': return 15;
    case 'T': case 't': return 16;
    case 'W': case 'w': return 17;
    case 'Y': case 'y': return 18;
    case 'V': case 'v': return 19;
    case 'B': case 'b': return 20;
    case 'Z': case 'z': return 21;
    case '-': case '_': return -1;
    case '?': case '*': case 'X': case 'x': return -2;
    case '.': return -3;
    default:
      errorMsg::reportError(std::vector<std::string>{
          std::string(" The amino-acid sequences contained the character: ") + c,
          " Amino acid was not one of the following: ",
          " A, B, R, N, D, C, Q, E, G, H, I, L, K, M, F, P, S, T, W, Y, V, X, Z, -, ?",
          " a, b, r, n, d, c, q, e, g, h, i, l, k, m, f, p, s, t, w, y, v, x, z, _, *"},
          1);
  }
}

std::string amino::fromInt(int code) const {
  // The index in this string is the code itself, so B and Z must stay at 20 and 21, after the 20
  // states.
  static const char* const letters = "ARNDCQEGHILKMFPSTWYVBZ";
  if (code >= 0 && code <= 21) return std::string(1, letters[code]);
  switch (code) {
    case -1: return "_";
    case -2: return "*";
    case -3: return ".";
    default:
      errorMsg::reportError(std::vector<std::string>{
          " unable to print amino ac_id. amino ac_id was not one of the following: ",
          "A, B, R, N, D, C, Q, E, G, H, I, L, K, M, F, P, S, T, W, Y, V, Z, -, ?",
          "a, b, r, n, d, c, q, e, g, h, i, l, k, m, f, p, s, t, w, y, v, z, _, *"},
          1);
  }
}
