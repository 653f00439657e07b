// UTF-8, the encoding of the terminal's text, of typed keys and of the program's own literals.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace vemko {

struct Utf8Char {
  char32_t cp = 0;
  size_t length = 0;  // bytes; 0 when no valid character starts there
};

// Whether a code point decoded from length bytes is a character: no overlong form, no
// surrogate, nothing beyond U+10FFFF.
bool ValidUtf8CodePoint(char32_t cp, size_t length);

// The character starting at text[i]. Invalid: a stray continuation byte or a bad lead byte, a
// sequence cut short, an overlong form, a surrogate, anything beyond U+10FFFF.
Utf8Char DecodeUtf8(std::string_view text, size_t i);

// Appends the UTF-8 form of a code point (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace vemko
