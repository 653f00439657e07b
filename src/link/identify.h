// Identification of the chip by its signature bytes.
#pragma once
#include <cstdint>

namespace vemko {

void IdentifyMcu(uint16_t base);

}  // namespace vemko
