// The progress bar every long operation draws.
#pragma once
#include <cstdint>

namespace vemko {

void ProgressBar(uint8_t column, uint8_t row, uint8_t width, int16_t done, int16_t total,
                 char doneChar, char restChar, uint8_t attribute);

}  // namespace vemko
