#ifndef VANTREL_COMMON_INPUTTEXT_H
#define VANTREL_COMMON_INPUTTEXT_H

#include <cstddef>
#include <string>
#include <string_view>

// Bytes of input as messages show them, and the check of names for bytes
// that no name may hold.
namespace inputText {

// The text with every byte kept that is printable ASCII (0x20 to 0x7E) and
// every other byte written as \xNN (two upper-case hexadecimal digits), so
// that binary input and terminal escape sequences never reach a terminal
// raw. With keepLineEnds, line feeds are kept too (the line structure of a
// message).
std::string escaped(std::string_view text, bool keepLineEnds = false);

// True for the ASCII control characters: 0x00 to 0x1F and 0x7F. Bytes from
// 0x80 up (UTF-8 letters of names) are not control characters.
bool isControl(char c);

// The position of the first control character of text, or npos.
std::size_t firstControl(std::string_view text);

}  // namespace inputText

#endif
