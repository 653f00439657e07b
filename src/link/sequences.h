// The named line sequences out of which every chip operation is built.
#pragma once
#include <cstdint>

namespace vemko {

void PowerOff(uint16_t base);
void PowerUp(uint16_t base);
void EnterWriteMode(uint16_t base);
void PulseProg(uint16_t base);
void EnterReadMode(uint16_t base);
void NextAddress(uint16_t base);
void ShiftOutByte(uint16_t base, uint8_t value);
uint8_t ShiftInByte(uint16_t base);

}  // namespace vemko
