/*
 * Reads the chip byte by byte until one differs or the port stops answering.
 */
#include "ops/compare.h"

#include "link/sequences.h"
#include "ops/progress.h"
#include "platform/port.h"
#include "state/state.h"

namespace vemko {

Difference FirstDifference(const std::function<uint8_t(int address)>& expected, int percentWidth) {
  const uint16_t base = State.PortBase;
  Difference d;
  for (int i = 0; i < State.McuSize; ++i) {
    uint8_t b = ShiftInByte(base);
    if (b != expected(i) || !PortConnected()) {
      d = Difference{true, i, b};
      // Jumps to the last address so the progress shows 100 %; NextAddress still runs, so a caller
      // can read on from d.address + 1.
      i = State.McuSize - 1;
    }
    ShowByteProgress(i, percentWidth);
    NextAddress(base);
  }
  return d;
}

}  // namespace vemko
