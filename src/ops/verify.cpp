#include "ops/verify.h"

#include <cstdio>

#include "link/sequences.h"
#include "ops/compare.h"
#include "ops/port_failure.h"
#include "ops/progress.h"
#include "platform/console.h"
#include "platform/error_line.h"
#include "platform/port_trace.h"
#include "state/chip_record.h"
#include "state/state.h"
#include "ui/message_box.h"

namespace vemko {

void VerifyMcu() {
  PortSequence named("VerifyMcu");
  const uint16_t base = State.PortBase;
  // The RST edge of EnterReadMode starts the address counter at 0.
  EnterReadMode(base);
  WriteLabel("Verifying...                            ", "Verify contents ", true);

  Difference d = FirstDifference([](int a) { return State.Image[static_cast<size_t>(a)]; }, 3);
  PowerUp(base);
  if (PortFailed()) return;

  if (d.found) {
    const size_t at = static_cast<size_t>(d.address);
    NoteVerifyDifference(static_cast<unsigned>(d.address), State.Image[at], d.chipByte, 0);
    if (State.Interactive) {
      if (State.ShowMessages) MessageBox("!  Verify error  !");
    } else {
      WriteText(" Verify error !!! ");
      NewLine();
      // The console line says only that the chip differs; a script's user also wants where.
      char line[80];
      std::snprintf(line, sizeof line,
                    "vemko: verify: first difference at 0x%04X: image %02X, chip %02X",
                    static_cast<unsigned>(d.address), State.Image[static_cast<size_t>(d.address)],
                    d.chipByte);
      PrintErrorLine(line);
    }
    State.ErrorFlag = 1;
  } else if (State.ShowMessages) {
    MessageBox("Contents MATCH");
  }
}

}  // namespace vemko
