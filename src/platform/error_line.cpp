#include "platform/error_line.h"

#include <cstdint>
#include <cstdio>

namespace vemko {

namespace {

// Length of the valid UTF-8 character at text[i] that is no control, or 0.
size_t PrintableCharLength(const std::string& text, size_t i) {
  uint8_t b = static_cast<uint8_t>(text[i]);
  if ((b >= 0x20 && b < 0x7F) || b == '\n') return 1;
  size_t n = b >= 0xC2 && b <= 0xDF   ? 2
             : b >= 0xE0 && b <= 0xEF ? 3
             : b >= 0xF0 && b <= 0xF4 ? 4
                                      : 0;
  if (n == 0 || i + n > text.size()) return 0;
  char32_t cp = b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    uint8_t c = static_cast<uint8_t>(text[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0xA0, 0x800, 0x10000};  // 0x80-0x9F: C1 controls
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string PrintableText(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (size_t n = PrintableCharLength(text, i)) {
      out.append(text, i, n);
      i += n;
      continue;
    }
    uint8_t b = static_cast<uint8_t>(text[i++]);
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

void PrintErrorLine(const std::string& line) {
  std::string text = PrintableText(line) + "\n";
  std::fputs(text.c_str(), stderr);
}

}  // namespace vemko
