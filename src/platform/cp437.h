// Code page 437, the character set of every text the program draws.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/utf8.h"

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

// A name from outside (UTF-8 as the system gives it) in the code page, character by character:
// a character the code page has as its glyph, any other (an invalid byte too) as '?'. Control
// bytes stay as they are.
std::string NameToCp437(std::string_view utf8);
// The glyph NameToCp437 gives a character that is not ASCII (length 0: an invalid byte).
uint8_t NameGlyph(const Utf8Char& c);

// UTF-8 of a cell: the character it stands for, or the glyph of its byte.
std::string CellToUtf8(uint8_t ch, char32_t text);

// Converts a UTF-8 literal to CP437 bytes, so that program texts can be written as they read.
// Characters the code page lacks become '?'.
std::string Cp(std::string_view utf8);

}  // namespace vemko
