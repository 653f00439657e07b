#include "ops/erase.h"

#include "image/checksum.h"
#include "link/pulses.h"
#include "link/sequences.h"
#include "ops/compare.h"
#include "ops/port_failure.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/port_trace.h"
#include "platform/presenter.h"
#include "state/state.h"
#include "ui/attributes.h"
#include "ui/message_box.h"
#include "ui/progress_bar.h"

namespace vemko {

namespace {

void StatusLine(const char* text) {
  TextAttribute = ByDisplay(kPanel);
  MoveCursor(1, 25);
  WriteText(Cp(text));
  ClearToLineEnd();
}

}  // namespace

void EraseAndBlankCheck() {
  PortSequence named("EraseAndBlankCheck");
  const uint16_t base = State.PortBase;
  ForgetChipChecksums();
  if (State.Interactive) {
    SetWholeScreenWindow();
    StatusLine(" F1∙Help  │ Deleting all data from MCU         ");
  } else {
    NewLine();
    WriteText("Deleting all data from MCU");
    NewLine();
  }
  // Nothing is drawn during the erase pulse, so the label must be on screen before it.
  PresentScreen();
  ChipErase(base);
  EnterReadMode(base);
  if (State.Interactive)
    StatusLine(" F1∙Help  │ Blank check...                      ");
  else
    WriteText("Blank check ");
  MarkBarPosition();

  // The RST edge of EnterReadMode put the counter at 0: addresses 0 to McuSize - 1.
  bool notBlank = FirstDifference([](int) { return uint8_t{0xFF}; }, 4).found;
  PowerUp(base);
  if (PortFailed()) return;

  if (notBlank) {
    if (!State.Interactive) NewLine();
    if (State.ShowMessages) MessageBox("!  Blank check error  !");
    State.ErrorFlag = 1;
  } else if (State.Interactive) {
    if (State.ShowMessages) MessageBox(" EEprom blank ");
  } else {
    NewLine();
    WriteText("EEprom empty");
  }
}

}  // namespace vemko
