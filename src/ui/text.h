// Small text builders: blanks, repeated characters and hex bytes.
#pragma once
#include <cstdint>
#include <string>

namespace vemko {

extern const char HexDigits[17];

std::string Spaces(int n);
std::string RepeatChar(int n, char ch);
std::string HexByte(uint8_t b);

}  // namespace vemko
