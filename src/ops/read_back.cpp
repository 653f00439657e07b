#include "ops/read_back.h"

#include <algorithm>
#include <array>

#include "image/checksum.h"
#include "image/hex_view.h"
#include "image/image_origin.h"
#include "link/sequences.h"
#include "ops/port_failure.h"
#include "ops/progress.h"
#include "platform/console.h"
#include "platform/port.h"
#include "platform/port_trace.h"
#include "state/state.h"

namespace vemko {

void ReadMcu() {
  PortSequence named("ReadMcu");
  const uint16_t base = State.PortBase;
  if (State.Interactive) SetWholeScreenWindow();
  PowerUp(base);
  EnterReadMode(base);
  WriteLabel("Recovering ATMEL EEprom                    ", "Recovering ATMEL EEprom ", true);

  // Read aside first: a port that fails on the way must not leave its FF or 00 in the image.
  std::array<uint8_t, kImageSize> chip;
  const int size = std::min<int>(State.McuSize, kImageSize);
  int read = 0;
  for (; read < size && PortConnected(); ++read) {
    chip[static_cast<size_t>(read)] = ShiftInByte(base);
    ShowByteProgress(read, 4);
    NextAddress(base);
  }

  if (!PortFailed()) {
    // Bytes from McuSize up keep what they held; from now on the hex view is titled as the
    // chip's memory.
    std::copy(chip.begin(), chip.begin() + read, State.Image.begin());
    MarkImage(0, static_cast<unsigned>(read), ByteOrigin::Chip);
    State.ImageFromFile = 0;
    NoteChipChecksums();
  }
  if (State.Interactive) {
    SetWholeScreenWindow();
    DrawMainHexView(0);
  }
}

}  // namespace vemko
