// Reading the chip against what it should hold, as the blank check and verify do.
#pragma once
#include <cstdint>
#include <functional>

namespace vemko {

struct Difference {
  bool found = false;
  int address = 0;
  uint8_t chipByte = 0;  // what the chip gave there
};

// Reads McuSize bytes from address 0 (the board in read mode, the counter at 0), with the
// progress in percentWidth after every byte, and stops at the first byte that is not
// expected(address) or that a port no longer answering gave. The progress ends at 100 %.
Difference FirstDifference(const std::function<uint8_t(int address)>& expected, int percentWidth);

}  // namespace vemko
