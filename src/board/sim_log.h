// The simulated board's log file: how the board was left, for a test outside the process.
#pragma once
#include <string>

#include "board/sim_board.h"

namespace vemko {

// The log as text, one fact a line: how the lines were left, the chip operations seen, and every
// violation. The first lines:
//   vemko simulated board log 1
//   control 00                  control bits 1..0 (00 = powered down)
//   vpp off                     12 V on RST/VPP now (on or off)
//   vpp-switched-on 3           times 12 V was switched on
//   vpp-longest-ms 1002         the longest stretch at 12 V, in whole milliseconds
//   program 2048 erase 1 lock1 0 lock2 0    completed programming pulses by kind
//   prog-pulse-max-us 2                 the widest PROG pulse that programmed a code byte
//   taken-down 0                the guardian powered the board down under a stopped program
//   violations 1
//   violation VppLeftOn mode WriteCode address 0005 at 123456
// Only the first kSimListedViolations violations get a line of their own.
std::string FormatSimLog(const SimBoard& board);
const char* SimViolationName(SimViolationKind k);
const char* SimModeName(SimMode m);

}  // namespace vemko
