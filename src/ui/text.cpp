/*
 * Builds short strings by value: a count of zero or less gives an empty one, and 0xC3 splits into
 * digits 12 and 3.
 */
#include "ui/text.h"

namespace vemko {

const char HexDigits[17] = "0123456789ABCDEF";

std::string Spaces(int n) {
  return n > 0 ? std::string(static_cast<size_t>(n), ' ') : "";
}

std::string RepeatChar(int n, char ch) {
  return n > 0 ? std::string(static_cast<size_t>(n), ch) : "";
}

std::string HexByte(uint8_t b) {
  return {HexDigits[b / 16], HexDigits[b % 16]};
}

}  // namespace vemko
