// The named line sequences out of which every chip operation is built.
#pragma once
#include <cstdint>

namespace vemko {

void PowerOff(uint16_t base);
void PowerUp(uint16_t base);
void EnterWriteMode(uint16_t base);
void PulseProg(uint16_t base);
// The chip's limit on a code byte's PROG pulse, and the widest pulse since the last reset as timed
// around its two writes (an upper bound of how long PROG was low).
constexpr uint64_t kProgPulseLimitUs = 110;
uint64_t WidestProgPulseUs();
void ResetWidestProgPulse();
void EnterReadMode(uint16_t base);
void NextAddress(uint16_t base);
void ShiftOutByte(uint16_t base, uint8_t value);
uint8_t ShiftInByte(uint16_t base);

}  // namespace vemko
