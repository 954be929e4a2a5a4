/*
 * Parses the six matrix texts held by datMatrixHolder and compares a few entries, the last
 * frequency and the frequency sum with a table of expected numbers, so a text that is cut or
 * shifted is noticed. A second test carries one parsed matrix on through fromWagSandFreqToQ and
 * q2pt::calc_symmetric_q, to show that zero entries come out as exact zeros.
 */
#include "models/datMatrixHolder.h"

#include <gtest/gtest.h>

#include <string>

#include "models/fromQtoPt.h"
#include "models/readDatMatrix.h"

namespace {

struct publishedMatrix {
  const char* name;
  const datMatrixString* matrix;
  double first[3];  // S[1][0], S[2][0], S[2][1]
  double lastFrequency;
  double frequencySum;
};

const publishedMatrix publishedMatrices[] = {
    {"cpREV45", &datMatrixHolder::cpREV45, {105, 227, 357}, 0.066, 1.000},
    {"dayhoff", &datMatrixHolder::dayhoff, {27, 98, 32}, 0.064718, 1.000001},
    {"jones", &datMatrixHolder::jones, {58, 54, 45}, 0.066005, 1.000001},
    {"lg", &datMatrixHolder::lg, {0.425093, 0.276818, 0.751878}, 0.069147, 1.000001},
    {"mtREV24", &datMatrixHolder::mtREV24, {23.18, 26.95, 13.24}, 0.043, 1.000},
    {"wag", &datMatrixHolder::wag, {0.551571, 0.509848, 0.635346}, 0.0708956, 0.9999999},
};

}  // namespace

TEST(datMatrixHolderTest, EachTextHoldsThePublishedNumbersAndAComment) {
  for (const publishedMatrix& published : publishedMatrices) {
    SCOPED_TRACE(published.name);
    VVdouble s;
    Vdouble freq;
    const std::string text(published.matrix->text());
    readDatMatrixFromString(text, s, freq);
    EXPECT_EQ(s[1][0], published.first[0]);
    EXPECT_EQ(s[2][0], published.first[1]);
    EXPECT_EQ(s[2][1], published.first[2]);
    EXPECT_EQ(freq[19], published.lastFrequency);
    double sum = 0.0;
    for (const double f : freq) {
      EXPECT_GT(f, 0.0);
      sum += f;
    }
    // The expected sum is stored per matrix because rounded frequencies need not add up to 1:
    // dayhoff gives 1.000001, which a comparison with 1.0 at this tolerance would reject.
    EXPECT_NEAR(sum, published.frequencySum, 1e-9);
    for (std::size_t i = 0; i < 20; ++i) {
      for (std::size_t j = 0; j < i; ++j) EXPECT_GE(s[i][j], 0.0);
    }
    EXPECT_NE(text.find("A R N D C Q E G H I L K M F P S T W Y V"), std::string::npos);
  }
}

TEST(datMatrixHolderTest, DayhoffZeroExchangeabilitiesGiveExactZeroRates) {
  VVdouble s;
  Vdouble freq;
  readDatMatrixFromString(std::string(datMatrixHolder::dayhoff.text()), s, freq);
  const VVdouble q = fromWagSandFreqToQ(s, freq);
  VVdouble qSym;
  q2pt::calc_symmetric_q(q, qSym, freq);
  int zeros = 0;
  for (std::size_t i = 0; i < 20; ++i) {
    for (std::size_t j = 0; j < 20; ++j) {
      // The diagonal is skipped because s has zeros there while q holds the negative row sums.
      if (i == j || s[i][j] != 0.0) continue;
      EXPECT_EQ(q[i][j], 0.0);
      EXPECT_EQ(qSym[i][j], 0.0);
      ++zeros;
    }
  }
  // Without this count the test would also pass for a matrix that has no zero entries at all.
  EXPECT_GT(zeros, 0);
}
