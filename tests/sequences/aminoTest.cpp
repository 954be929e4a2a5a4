/*
 * Pins down the amino-acid alphabet: which characters read to which codes, what each code is
 * written back as, and which states each code allows. States are 0 to 19, the ambiguity codes B
 * and Z are 20 and 21, and gap, missing data and "." are -1, -2 and -3. Refusals are checked
 * through expectStop, which takes the failing call as a lambda together with the expected status
 * and the exact message text.
 */
#include "sequences/amino.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include "refusalTexts.h"
#include "testSupport.h"

using ::testing::StrEq;

namespace {

// A letter's index is its state code, so A is 0, R is 1 and W is 17; reordering the letters
// changes what the round trip expects.
const std::string stateOrder = "ARNDCQEGHILKMFPSTWYV";

// The character as messages show bytes of input: printable ASCII as it is,
// any other byte as \xNN.
std::string shownChar(char c) {
  // The named cases cover the unprintable bytes that the refusal test feeds in; another such byte
  // needs its own case, or the default puts it raw into the expected message.
  switch (c) {
    case '\t': return "\\x09";
    case '\0': return "\\x00";
    case '\x1b': return "\\x1B";
    case '\xe9': return "\\xE9";
    default: return std::string(1, c);
  }
}

std::string fromCharMessage(char c) { return vantrelTest::aminoRefusal(shownChar(c)); }

}  // namespace

TEST(aminoTest, ReadsEveryCharacterInBothCasesAndWritesItBack) {
  const amino alph;
  for (int code = 0; code < 20; ++code) {
    const char upper = stateOrder[static_cast<std::size_t>(code)];
    EXPECT_EQ(alph.fromChar(upper), code) << upper;
    EXPECT_EQ(alph.fromChar(static_cast<char>(std::tolower(upper))), code) << upper;
    EXPECT_EQ(alph.fromInt(code), std::string(1, upper));
  }
  // Several characters may share a code but only one is written back: "?", "*", "X" and "x" all
  // read as -2, which is written as "*".
  const struct {
    const char* read;
    int code;
    const char* written;
  } special[] = {{"Bb", 20, "B"}, {"Zz", 21, "Z"}, {"-_", -1, "_"}, {"?*Xx", -2, "*"}, {".", -3, "."}};
  for (const auto& s : special) {
    for (const char* c = s.read; *c != '\0'; ++c) EXPECT_EQ(alph.fromChar(*c), s.code) << *c;
    EXPECT_EQ(alph.fromInt(s.code), s.written);
  }
  EXPECT_EQ(alph.fromChar("xAr", 0), -2);
  EXPECT_EQ(alph.fromChar("xAr", 2), 1);
}

TEST(aminoTest, RelationsFollowTheAmbiguityCodes) {
  const amino alph;
  EXPECT_EQ(alph.relations(20, 2), 1);  // B: N or D
  EXPECT_EQ(alph.relations(20, 3), 1);
  EXPECT_EQ(alph.relations(20, 5), 0);
  EXPECT_EQ(alph.relations(21, 5), 1);  // Z: Q or E
  EXPECT_EQ(alph.relations(21, 6), 1);
  EXPECT_EQ(alph.relations(21, 3), 0);
  // Number of states each observed code allows: one for a state (itself),
  // two for B and Z, all twenty for the unknown code and for ".".
  for (int code = -3; code <= 21; ++code) {
    // The gap code is skipped because relations stops on it instead of returning 0 or 1.
    if (code == -1) continue;
    int allowed = 0;
    for (int state = 0; state < 20; ++state) {
      allowed += alph.relations(code, state);
      if (code >= 0 && code < 20) {
        EXPECT_EQ(alph.relations(code, state), code == state ? 1 : 0);
      }
    }
    // For example, code -2 must allow 20 states, code 5 only itself, and code 20 two, N and D.
    EXPECT_EQ(allowed, code < 0 ? 20 : code < 20 ? 1 : 2) << "code " << code;
  }
}

TEST(aminoTest, CloneIsAnIndependentEqualAlphabet) {
  const std::unique_ptr<const alphabet> original = std::make_unique<amino>();
  // clone returns a raw pointer that the caller owns, so the unique_ptr takes it at once.
  const std::unique_ptr<const alphabet> copy(original->clone());
  EXPECT_NE(copy.get(), original.get());
  EXPECT_EQ(copy->size(), 20);
  EXPECT_EQ(copy->unknown(), -2);
  EXPECT_EQ(copy->stringSize(), 1);
  for (int code = -2; code <= 21; ++code) {
    if (code == -1) continue;
    for (int state = 0; state < 20; ++state) EXPECT_EQ(copy->relations(code, state), original->relations(code, state));
  }
  EXPECT_EQ(copy->fromChar("W", 0), 17);
}

TEST(aminoTest, RefusesUnknownCharactersWithTheFourLineMessage) {
  const amino alph;
  // '\xe9' is negative where char is signed, so it also covers lookups by a negative character
  // value.
  for (const char c : {'J', 'O', 'U', 'j', '1', ' ', '\t', '\0', '\x1b', '\xe9'}) {
    vantrelTest::expectStop([&] { alph.fromChar(c); }, 1, StrEq(fromCharMessage(c)),
                            (::testing::Message() << "character " << c).GetString());
  }
}

TEST(aminoTest, RefusesToWriteCodesOutsideTheTable) {
  const amino alph;
  const std::string message =
      " unable to print amino ac_id. amino ac_id was not one of the following: \n"
      "A, B, R, N, D, C, Q, E, G, H, I, L, K, M, F, P, S, T, W, Y, V, Z, -, ?\n"
      "a, b, r, n, d, c, q, e, g, h, i, l, k, m, f, p, s, t, w, y, v, z, _, *\n";
  // 22 and -4 lie just past the two ends of the writable range, -3 to 21.
  for (const int code : {22, -4, 100}) vantrelTest::expectStop([&] { alph.fromInt(code); }, 1, StrEq(message));
}

TEST(aminoTest, GapsAndCodesOutsideTheTableStopRelations) {
  const amino alph;
  vantrelTest::expectStop([&] { alph.relations(-1, 0); }, 1,
                          StrEq("\ngaps in the sequences. Either change gaps to ? or remove gap positions\n"));
  vantrelTest::expectStop([&] { alph.relations(22, 0); }, 1,
                          StrEq("\namino::relations: the code 22 or the state 0 is out of range\n"));
  vantrelTest::expectStop([&] { alph.relations(0, 20); }, 1,
                          StrEq("\namino::relations: the code 0 or the state 20 is out of range\n"));
  // Position 2 equals the length of "AR", the first index out of range.
  vantrelTest::expectStop([&] { alph.fromChar("AR", 2); }, 1,
                          StrEq("\namino::fromChar: position 2 is outside a text of 2 characters\n"));
}
