// One-line text editor in a fixed-width field.
#pragma once
#include <cstdint>
#include <string>

namespace vemko {

void EditLine(uint8_t column, uint8_t row, uint8_t maxLen, std::string& text, uint8_t& code);

}  // namespace vemko
