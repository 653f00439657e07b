// The long programming pulses for the whole chip: lock bits and erase.
#pragma once
#include <cstdint>

namespace vemko {

void WriteLockBit1(uint16_t base);
void WriteLockBit2(uint16_t base);
void ChipErase(uint16_t base);

}  // namespace vemko
