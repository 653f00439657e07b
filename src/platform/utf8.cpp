/*
 * Converts between UTF-8 bytes and code points without keeping state; decoding leaves the final
 * verdict to ValidUtf8CodePoint, while encoding checks nothing.
 */
#include "platform/utf8.h"

#include <cstdint>

namespace vemko {

bool ValidUtf8CodePoint(char32_t cp, size_t length) {
  // Smallest code point that needs each length. Three bytes E0 80 80 decode to 0, below 0x800, and
  // are refused as overlong.
  static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (length < 1 || length > 4) return false;
  return cp >= kShortest[length] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

Utf8Char DecodeUtf8(std::string_view text, size_t i) {
  if (i >= text.size()) return {};
  uint8_t b = static_cast<uint8_t>(text[i]);
  if (b < 0x80) return {b, 1};
  // C0 and C1 are left out because they could only begin overlong forms.
  size_t n = b >= 0xC2 && b <= 0xDF   ? 2
             : b >= 0xE0 && b <= 0xEF ? 3
             : b >= 0xF0 && b <= 0xF4 ? 4
                                      : 0;
  if (n == 0 || i + n > text.size()) return {};
  // The mask keeps the lead byte's payload: for E2 82 AC, n is 3 and the mask 0x0F, giving 2, then
  // 0x82, then 0x20AC.
  char32_t cp = b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    uint8_t c = static_cast<uint8_t>(text[i + k]);
    if ((c & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (c & 0x3F);
  }
  if (!ValidUtf8CodePoint(cp, n)) return {};
  return {cp, n};
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace vemko
