#include "link/pulses.h"

namespace vemko {

// PLACEHOLDER: not built yet.
void WriteLockBit1(uint16_t) {}
void WriteLockBit2(uint16_t) {}
void ChipErase(uint16_t) {}

}  // namespace vemko
