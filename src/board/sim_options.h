// The words of the simulated board's host options: the chip in the socket and the faults it can
// be given.
#pragma once
#include <cstdint>
#include <string>

#include "board/sim_board.h"

namespace vemko {

// "1051", "2051", "4051", "none".
bool ParseSimChip(const std::string& text, SimChip& chip);

// A fault as --sim-fault names it: "stuck:ADDR" (ADDR decimal, or hexadecimal after 0x, below
// 4096), "slow:US" (each byte's write cycle US microseconds, decimal, 1 to 2000), "busy" or
// "noerase". False for anything else.
struct SimFault {
  enum Kind : uint8_t { Stuck, Slow, Busy, NoErase } kind = Busy;
  uint16_t address = 0;  // Stuck only
  uint16_t cycleUs = 0;  // Slow only
};
bool ParseSimFault(const std::string& text, SimFault& fault);

}  // namespace vemko
