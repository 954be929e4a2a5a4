/*
 * Tests and escapes text byte by byte, casting to unsigned char first so that bytes from 0x80 up
 * do not compare as negative numbers.
 */
#include "common/inputText.h"

namespace inputText {

std::string escaped(std::string_view text, bool keepLineEnds) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // A backslash is printable and stays single, so the escaped text cannot be turned back
    // unambiguously.
    if ((byte >= 0x20 && byte <= 0x7E) || (keepLineEnds && c == '\n')) {
      out.push_back(c);
    } else {
      out += "\\x";
      // High half first: byte 0x1B gives '1', then 'B'.
      out.push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 0x0F]);
    }
  }
  return out;
}

bool isControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

std::size_t firstControl(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isControl(text[i])) return i;
  }
  return std::string_view::npos;
}

}  // namespace inputText
