#include "ops/read_back.h"

#include "image/hex_view.h"
#include "image/state.h"
#include "link/sequences.h"
#include "ops/progress.h"
#include "platform/console.h"

namespace vemko {

void ReadMcu() {
  const uint16_t base = State.PortBase;
  // From now on the hex view is titled as the chip's memory.
  State.ImageFromFile = 0;
  if (State.Interactive) SetWindow(1, 1, 80, 25);
  PowerUp(base);
  EnterReadMode(base);
  WriteLabel("Recovering ATMEL EEprom                    ", "Recovering ATMEL EEprom ", true);

  // Bytes from McuSize up keep what they held.
  for (int i = 0; i < State.McuSize; ++i) {
    State.Image[static_cast<size_t>(i)] = ShiftInByte(base);
    ShowByteProgress(i, 4);
    NextAddress(base);
  }

  if (State.Interactive) {
    SetWindow(1, 1, 80, 25);
    DrawHexView(26, 3, 0);
  }
}

}  // namespace vemko
