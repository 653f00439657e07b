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
#include "ui/stderr_lines.h"
#include "ui/text.h"

namespace vemko {

namespace {

void StatusLine(const char* text) {
  TextAttribute = ByDisplay(kPanel);
  MoveCursor(1, 25);
  WriteText(Cp(text));
  ClearToLineEnd();
}

// From the board in read mode on: E's blank check, its status line or console line and its texts.
// sayWhere: the batch face then reads the chip to its end and says where it is not blank.
void CheckBlank(bool sayWhere) {
  const uint16_t base = State.PortBase;
  EnterReadMode(base);
  if (State.Interactive)
    StatusLine(" F1∙Help  │ Blank check...                      ");
  else
    WriteText("Blank check ");
  MarkBarPosition();

  // The RST edge of EnterReadMode put the counter at 0: addresses 0 to McuSize - 1.
  const Difference first = FirstDifference([](int) { return uint8_t{0xFF}; }, 4);
  int notFf = 0;
  if (first.found && sayWhere && PortConnected()) {
    notFf = 1;
    for (int a = first.address + 1; a < State.McuSize && PortConnected(); ++a) {
      notFf += ShiftInByte(base) != 0xFF;
      NextAddress(base);
    }
  }
  PowerUp(base);
  if (PortFailed()) return;

  const std::string range = AddressText(0) + "-" + AddressText(State.McuSize - 1u);
  if (first.found) {
    if (!State.Interactive) NewLine();
    if (State.ShowMessages) MessageBox("!  Blank check error  !");
    if (sayWhere)
      Report("blank check", range + ": " + std::to_string(notFf) +
                                (notFf == 1 ? " byte" : " bytes") + " not FF, first at " +
                                AddressText(static_cast<unsigned>(first.address)) + " (" +
                                HexByte(first.chipByte) + ")");
    State.ErrorFlag = 1;
  } else if (State.Interactive) {
    if (State.ShowMessages) MessageBox(" EEprom blank ");
  } else {
    NewLine();
    WriteText("EEprom empty");
    if (sayWhere) Inform("blank check", range + ": blank");
  }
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
  CheckBlank(false);
}

void BlankCheckOnly() {
  PortSequence named("BlankCheckOnly");
  ForgetChipChecksums();
  if (State.Interactive) {
    SetWholeScreenWindow();
  } else {
    NewLine();
  }
  PowerUp(State.PortBase);
  CheckBlank(true);
}

}  // namespace vemko
