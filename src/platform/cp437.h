// Code page 437, the character set of every text the program draws.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vemko {

// Unicode code point of each CP437 byte; 0x00 maps to a blank.
extern const char32_t kCp437ToUnicode[256];

// ASCII stand-in for each byte, for terminals without UTF-8.
char Cp437ToAscii(uint8_t ch);

// UTF-8 text of one CP437 byte (never a control character).
std::string Cp437ToUtf8(uint8_t ch);
std::string Cp437StringToUtf8(std::string_view cp437);

// CP437 byte for a code point, or -1 when the code page has none. ASCII maps to itself.
int UnicodeToCp437(char32_t cp);

// Converts a UTF-8 literal to CP437 bytes, so that program texts can be written as they read.
// Characters the code page lacks become '?'.
std::string Cp(std::string_view utf8);

}  // namespace vemko
