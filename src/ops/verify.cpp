#include "ops/verify.h"

#include "image/state.h"
#include "link/sequences.h"
#include "ops/progress.h"
#include "platform/console.h"
#include "ui/message_box.h"

namespace vemko {

void VerifyMcu() {
  const uint16_t base = State.PortBase;
  // The RST edge of EnterReadMode starts the address counter at 0.
  EnterReadMode(base);
  WriteLabel("Verifying...                            ", "Verify contents ", true);

  bool differs = false;
  for (int i = 0; i < State.McuSize; ++i) {
    if (ShiftInByte(base) != State.Image[static_cast<size_t>(i)]) {
      differs = true;
      i = State.McuSize - 1;
    }
    ShowByteProgress(i, 3);
    NextAddress(base);
  }
  PowerUp(base);

  if (differs) {
    if (State.Interactive) {
      if (State.ShowMessages) MessageBox("!  Verify error  !");
    } else {
      WriteText(" Verify error !!! ");
      NewLine();
    }
    State.ErrorFlag = 1;
  } else if (State.ShowMessages) {
    MessageBox("Contents MATCH");
  }
}

}  // namespace vemko
