// The file selection dialog.
#pragma once
#include <cstdint>
#include <string>

namespace vemko {

std::string SelectFile(const std::string& mask, uint8_t column, uint8_t row);

}  // namespace vemko
