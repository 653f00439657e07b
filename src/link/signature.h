// The line sequence that reads the chip's four signature bytes.
#pragma once
#include <cstdint>

namespace vemko {

// From a powered-up board: the bytes at signature addresses 0 to 3 (maker, device code, ...), in
// the order read; the board is left with RST low and XTAL1 low.
void ReadSignature(uint16_t base, uint8_t signature[4]);

}  // namespace vemko
