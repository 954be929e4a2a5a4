/*
 * Checks how input bytes are made printable for messages and how control characters are found.
 * Escaping covers more than the control test: bytes from 0x80 up are escaped but do not count as
 * control characters.
 */
#include "common/inputText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

TEST(inputTextTest, EscapesEveryByteButPrintableAscii) {
  // keepLineEnds spares the line feed alone, so a carriage return is still written as \x0D. Bytes
  // are treated singly, which turns the two UTF-8 bytes of an accented letter into two escapes.
  const struct {
    std::string text;
    bool keepLineEnds;
    std::string shown;
  } cases[] = {
      {"", false, ""},
      {"Homo_sapiens 'x' ~!{}\\", false, "Homo_sapiens 'x' ~!{}\\"},
      {std::string("A\0B", 3), false, "A\\x00B"},
      {"\x1b[31mred\x1b[0m", false, "\\x1B[31mred\\x1B[0m"},
      {"a\tb\r\n", false, "a\\x09b\\x0D\\x0A"},
      {"a\tb\r\n", true, "a\\x09b\\x0D\n"},
      {"\x7f\x80\xff", false, "\\x7F\\x80\\xFF"},
      {"caf\xc3\xa9", false, "caf\\xC3\\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(inputText::escaped(c.text, c.keepLineEnds), c.shown);
  }
}

// Every byte value alone: kept when printable ASCII, otherwise \x and the
// two upper-case hexadecimal digits printf writes for it.
TEST(inputTextTest, EachByteValueIsKeptOrWrittenInHexadecimal) {
  for (int value = 0; value < 256; ++value) {
    // Where char is signed, values from 128 up become negative here; a plain comparison with 0x20
    // would then take them for control characters.
    const std::string byte(1, static_cast<char>(value));
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(value));
    const bool printable = value >= 0x20 && value <= 0x7E;
    EXPECT_EQ(inputText::escaped(byte), printable ? byte : std::string(hex)) << value;
    EXPECT_EQ(inputText::isControl(byte[0]), value < 0x20 || value == 0x7F) << value;
  }
}

TEST(inputTextTest, FindsTheFirstControlCharacter) {
  EXPECT_EQ(inputText::firstControl(""), std::string::npos);
  EXPECT_EQ(inputText::firstControl("Mus musculus (caf\xc3\xa9)"), std::string::npos);
  // The length of 5 keeps the text beyond the NUL, and the NUL at index 2 is found before the ESC
  // at 4.
  EXPECT_EQ(inputText::firstControl(std::string("ab\0c\x1b", 5)), 2u);
  EXPECT_EQ(inputText::firstControl("name\t"), 4u);
  EXPECT_EQ(inputText::firstControl("\x7f"), 0u);
}
