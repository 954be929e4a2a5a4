/*
 * Checks the reader of matrix text and the building of a rate matrix from exchangeabilities and
 * frequencies. The reader tests share one generated text whose numbers reveal their own position,
 * then add to it or cut it short. The last test needs no text: it hands a three-state matrix
 * straight to fromWagSandFreqToQ and compares the result with rates worked out by hand.
 */
#include "models/readDatMatrix.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include "testSupport.h"

using ::testing::StrEq;

namespace {

// The 190 exchangeabilities 1, 2, ..., 190 in reading order, one row per
// line, then the frequencies 0.001, 0.002, ..., 0.020.
std::string numberedMatrixText() {
  std::string text;
  int value = 1;
  for (int row = 1; row < 20; ++row) {
    for (int column = 0; column < row; ++column) text += std::to_string(value++) + " ";
    text += "\n";
  }
  text += "\n";
  // std::to_string writes six decimals, so the last frequency reads 0.020000. The line break after
  // the tenth spreads the frequencies over two lines.
  for (int i = 1; i <= 20; ++i) text += std::to_string(i / 1000.0) + (i == 10 ? "\n" : " ");
  return text + "\n";
}

}  // namespace

TEST(readDatMatrixTest, FillsTheLowerTriangleRowByRowAndMirrorsIt) {
  VVdouble s;
  Vdouble freq;
  readDatMatrixFromString(numberedMatrixText(), s, freq);
  ASSERT_EQ(s.size(), 20u);
  ASSERT_EQ(freq.size(), 20u);
  // Counts in the order of the text: s[1][0] is 1, s[2][0] is 2, s[2][1] is 3, and so on up to 190
  // at s[19][18].
  int expected = 1;
  for (std::size_t i = 0; i < 20; ++i) {
    ASSERT_EQ(s[i].size(), 20u);
    EXPECT_EQ(s[i][i], 0.0);
    for (std::size_t j = 0; j < i; ++j) {
      EXPECT_EQ(s[i][j], expected) << i << "," << j;
      EXPECT_EQ(s[j][i], expected) << j << "," << i;
      ++expected;
    }
    EXPECT_DOUBLE_EQ(freq[i], static_cast<double>(i + 1) / 1000.0);
  }
}

TEST(readDatMatrixTest, TextAfterThe210thNumberIsIgnored) {
  VVdouble plainS;
  Vdouble plainFreq;
  readDatMatrixFromString(numberedMatrixText(), plainS, plainFreq);
  for (const std::string& tail : {std::string("A R N D\nreference (1999) 12:34-56\n"), std::string(50000, 'x'),
                                  std::string("7 8 9 not numbers 10")}) {
    VVdouble s;
    Vdouble freq;
    readDatMatrixFromString(numberedMatrixText() + tail, s, freq);
    EXPECT_EQ(s, plainS);
    EXPECT_EQ(freq, plainFreq);
  }
}

TEST(readDatMatrixTest, TooFewNumbersOrATextTokenStopTheProgram) {
  const std::string full = numberedMatrixText();
  // Cuts just before the last frequency, which leaves 190 + 19 = 209 numbers, one too few.
  const std::string shortText = full.substr(0, full.rfind("0.020"));
  const std::string message =
      "\nerror in matrix data: expected 190 exchangeabilities and 20 frequencies before any other text\n";
  vantrelTest::expectStop(
      [&] {
        VVdouble s;
        Vdouble f;
        readDatMatrixFromString(shortText, s, f);
      },
      1, StrEq(message));
  vantrelTest::expectStop(
      [&] {
        VVdouble s;
        Vdouble f;
        // The 3 runs into the leading 1 of the full text and becomes 31, so 210 numbers still
        // follow the A and only the letter can cause the stop.
        readDatMatrixFromString("1 2 A 3" + full, s, f);
      },
      1, StrEq(message));
}

TEST(fromWagSandFreqToQTest, HandComputedThreeStateMatrix) {
  // Unnormalised rows: (-1.3, 0.3, 1.0), (0.2, -1.7, 1.5), (0.4, 0.9, -1.3);
  // sum_i pi_i Q_ii = -1.42.
  const VVdouble s{{0.0, 1.0, 2.0}, {1.0, 0.0, 3.0}, {2.0, 3.0, 0.0}};
  const Vdouble freq{0.2, 0.3, 0.5};
  const VVdouble q = fromWagSandFreqToQ(s, freq);
  const VVdouble expected{{-1.3, 0.3, 1.0}, {0.2, -1.7, 1.5}, {0.4, 0.9, -1.3}};
  double meanRate = 0.0;
  for (std::size_t i = 0; i < 3; ++i) {
    double row = 0.0;
    for (std::size_t j = 0; j < 3; ++j) {
      // The divisor is 0.2 x 1.3 + 0.3 x 1.7 + 0.5 x 1.3 = 1.42, which scales the mean rate to 1.
      EXPECT_NEAR(q[i][j], expected[i][j] / 1.42, 1e-15) << i << "," << j;
      EXPECT_NEAR(freq[i] * q[i][j], freq[j] * q[j][i], 1e-15);
      row += q[i][j];
    }
    EXPECT_NEAR(row, 0.0, 1e-15);
    meanRate += freq[i] * q[i][i];
  }
  EXPECT_NEAR(meanRate, -1.0, 1e-15);
}
