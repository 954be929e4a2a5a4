/*
 * Turns matrix text into a normalised rate matrix in two steps: the reader fills exchangeabilities
 * and frequencies, and the builder weights each exchangeability by the target character's
 * frequency.
 */
#include "models/readDatMatrix.h"

#include <sstream>

#include "common/errorMsg.h"
#include "models/fromQtoPt.h"

namespace {

constexpr std::size_t datAlphabetSize = 20;

double readNumber(std::istream& in) {
  double value = 0.0;
  // Extraction fails both at the end of the text and on a non-numeric token, so one message covers
  // the two cases.
  if (!(in >> value)) {
    errorMsg::reportError(
        "error in matrix data: expected 190 exchangeabilities and 20 frequencies before any other text");
  }
  return value;
}

}  // namespace

void readDatMatrixFromString(const std::string& matrixText, VVdouble& subMatrix, Vdouble& freq) {
  std::istringstream in(matrixText);
  if (!in) errorMsg::reportError("unable to open matrix data buffer");

  subMatrix.assign(datAlphabetSize, Vdouble(datAlphabetSize, 0.0));
  freq.assign(datAlphabetSize, 0.0);
  // Row i holds i numbers, so rows 1 to 19 consume 1 + 2 + ... + 19 = 190 before the frequencies
  // begin.
  for (std::size_t i = 1; i < datAlphabetSize; ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      subMatrix[i][j] = readNumber(in);
      subMatrix[j][i] = subMatrix[i][j];
    }
  }
  for (std::size_t i = 0; i < datAlphabetSize; ++i) freq[i] = readNumber(in);
}

VVdouble fromWagSandFreqToQ(const VVdouble& s, const Vdouble& freq) {
  const std::size_t n = s.size();
  VVdouble q(n, Vdouble(n, 0.0));
  for (std::size_t i = 0; i < n; ++i) {
    double rowSum = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      if (j == i) continue;
      q[i][j] = freq[j] * s[i][j];
      rowSum += q[i][j];
    }
    // Rows of a rate matrix must sum to zero, or the probabilities derived from it would not add
    // up to 1.
    q[i][i] = -rowSum;
  }
  normalizeQ(q, freq);
  return q;
}
