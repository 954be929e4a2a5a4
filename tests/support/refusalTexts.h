#ifndef VANTREL_TESTS_SUPPORT_REFUSALTEXTS_H
#define VANTREL_TESTS_SUPPORT_REFUSALTEXTS_H

#include <string>

namespace vantrelTest {

// The four lines with which the amino-acid alphabet refuses a character of
// an alignment, for the character as the message shows it (a byte that is
// not printable as \xNN).
inline std::string aminoRefusal(const std::string& shownCharacter) {
  return " The amino-acid sequences contained the character: " + shownCharacter +
         "\n Amino acid was not one of the following: \n"
         " A, B, R, N, D, C, Q, E, G, H, I, L, K, M, F, P, S, T, W, Y, V, X, Z, -, ?\n"
         " a, b, r, n, d, c, q, e, g, h, i, l, k, m, f, p, s, t, w, y, v, x, z, _, *\n";
}

// The three lines with which the nucleotide alphabet refuses a character.
inline std::string nucleotideRefusal(const std::string& shownCharacter) {
  return " The nucleotide sequences contained the character: " + shownCharacter +
         "\n The nucleotide was not one of the following: \nA, C, G, T, X, -, ?\na, c, g, t, x, _, *\n";
}

}  // namespace vantrelTest

#endif
