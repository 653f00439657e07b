#include "ops/program.h"

#include "image/state.h"
#include "link/pattern.h"
#include "link/sequences.h"
#include "ops/port_failure.h"
#include "ops/progress.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/port.h"
#include "ui/message_box.h"

namespace vemko {

namespace {

// Five times the chip's longest byte write cycle (2 ms): a chip that has not reported ready by
// then never will (no board, no chip, a damaged chip).
constexpr uint64_t kReadyBoundUs = 10000;

bool WaitReady(uint16_t base) {
  const uint64_t start = TheClock().NowUs();
  for (;;) {
    // The time is taken before the read, so that the line is always read once more after the
    // bound has run out, however long the process was kept from running in between.
    const uint64_t now = TheClock().NowUs();
    if (PortRead(static_cast<uint16_t>(base + 1)) & 0x20) return true;
    if (now - start >= kReadyBoundUs) return false;
  }
}

}  // namespace

void ProgramMcu() {
  const uint16_t base = State.PortBase;
  PowerUp(base);
  EnterWriteMode(base);
  // The batch label continues the line where the cursor stands.
  WriteLabel("Programming                   ", "Programming MCU ", false);

  bool responding = true;
  for (int i = 0; i < State.McuSize; ++i) {
    ShiftOutByte(base, State.Image[static_cast<size_t>(i)]);
    // VPP stays at 12 V from the first byte to the PowerOff below.
    StepControl(base, "xxxxxx11");
    PulseProg(base);
    if (!WaitReady(base)) {
      responding = false;
      break;
    }
    if (!PortConnected()) break;
    NextAddress(base);
    ShowByteProgress(i, 3);
  }
  PowerOff(base);
  if (PortFailed()) return;

  if (!responding) {
    State.ErrorFlag = 1;
    if (!State.Interactive) {
      NewLine();
      WriteText("! MCU not responding !");
      NewLine();
    } else if (State.ShowMessages) {
      MessageBox("! MCU not responding !");
    }
    return;
  }
  if (State.Interactive && State.ShowMessages) MessageBox("Programming finished");
}

}  // namespace vemko
