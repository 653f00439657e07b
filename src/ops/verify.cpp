#include "ops/verify.h"

#include <cstdio>

#include "image/state.h"
#include "link/sequences.h"
#include "ops/port_failure.h"
#include "ops/progress.h"
#include "platform/console.h"
#include "platform/error_line.h"
#include "platform/port.h"
#include "platform/port_trace.h"
#include "ui/message_box.h"

namespace vemko {

void VerifyMcu() {
  PortSequence named("VerifyMcu");
  const uint16_t base = State.PortBase;
  // The RST edge of EnterReadMode starts the address counter at 0.
  EnterReadMode(base);
  WriteLabel("Verifying...                            ", "Verify contents ", true);

  bool differs = false;
  int where = 0;
  uint8_t chipByte = 0;
  for (int i = 0; i < State.McuSize; ++i) {
    uint8_t b = ShiftInByte(base);
    if (b != State.Image[static_cast<size_t>(i)] || !PortConnected()) {
      differs = true;
      where = i;
      chipByte = b;
      i = State.McuSize - 1;
    }
    ShowByteProgress(i, 3);
    NextAddress(base);
  }
  PowerUp(base);
  if (PortFailed()) return;

  if (differs) {
    if (State.Interactive) {
      if (State.ShowMessages) MessageBox("!  Verify error  !");
    } else {
      WriteText(" Verify error !!! ");
      NewLine();
      // The console line says only that the chip differs; a script's user also wants where.
      char line[80];
      std::snprintf(
          line, sizeof line, "vemko: verify: first difference at 0x%04X: image %02X, chip %02X",
          static_cast<unsigned>(where), State.Image[static_cast<size_t>(where)], chipByte);
      PrintErrorLine(line);
    }
    State.ErrorFlag = 1;
  } else if (State.ShowMessages) {
    MessageBox("Contents MATCH");
  }
}

}  // namespace vemko
