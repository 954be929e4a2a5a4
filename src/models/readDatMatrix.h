#ifndef VANTREL_MODELS_READDATMATRIX_H
#define VANTREL_MODELS_READDATMATRIX_H

#include <string>

#include "common/definitions.h"

// Reads an amino-acid matrix text in the ".dat" layout: whitespace-separated
// decimal numbers, line breaks carrying no meaning,
//
//   S[1][0]
//   S[2][0] S[2][1]
//   ...
//   S[19][0] ... S[19][18]            (190 exchangeabilities, lower triangle)
//   pi[0] ... pi[19]                  (20 equilibrium frequencies)
//
// in the amino-acid order A R N D C Q E G H I L K M F P S T W Y V. Anything
// after the 210th number (names, references) is ignored. On return
// subMatrix is the symmetric 20 x 20 exchangeability matrix with a zero
// diagonal and freq the 20 frequencies exactly as read (not renormalised).
// A text with fewer than 210 numbers, or with something that is not a number
// before the 210th, stops the program.
void readDatMatrixFromString(const std::string& matrixText, VVdouble& subMatrix, Vdouble& freq);

// The rate matrix of exchangeabilities s and frequencies freq, normalised to
// one expected substitution per unit time:
//   Q[i][j] = freq[j] * s[i][j]   (j != i),   Q[i][i] = -sum_{j != i} Q[i][j],
// then scaled by normalizeQ so that sum_i freq[i] * Q[i][i] = -1.
VVdouble fromWagSandFreqToQ(const VVdouble& s, const Vdouble& freq);

#endif
