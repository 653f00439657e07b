#include "ops/identification.h"

#include "image/hex_view.h"
#include "link/sequences.h"
#include "link/signature.h"
#include "ops/port_failure.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/port_trace.h"
#include "state/chip_record.h"
#include "state/state.h"
#include "ui/attributes.h"
#include "ui/message_box.h"
#include "ui/options_panel.h"

namespace vemko {

namespace {

void DrawSizeMark(uint8_t ch) {
  SetOptionsPanelWindow();
  TextAttribute = ByDisplay(kPanelText);
  WriteMark(SizeRow(State.McuSize), ch);
}

}  // namespace

void IdentifyMcu(uint16_t base) {
  PortSequence named("IdentifyMcu");
  uint8_t signature[4];
  ReadSignature(base, signature);

  // Only the device code at signature address 1 decides.
  switch (signature[1]) {
    case 0x11:
      State.DetectedSize = 1024;
      break;
    case 0x21:
      State.DetectedSize = 2048;
      break;
    case 0x41:
      State.DetectedSize = 4096;
      break;
    default:
      State.DetectedSize = 0;
  }
  // A port that is not connected reads a signature of its own making: no chip was identified.
  if (PortFailed()) {
    State.DetectedSize = 0;
    return;
  }
  NoteSignature(signature);
  if (State.DetectedSize == 0) {
    State.HelpTopic = topic::NotIdentified;
    if (State.ShowMessages) MessageBox(Cp("! Neidentifikovan MCU !"));
    State.ErrorFlag = 1;
  } else {
    State.McuSize = State.DetectedSize;
  }
}

void IdentifyWithMark() {
  DrawSizeMark(' ');
  PowerUp(State.PortBase);
  IdentifyMcu(State.PortBase);
  DrawSizeMark(kCheckMark);
  SetWholeScreenWindow();
  DrawMainHexView(State.ViewOffset);
}

}  // namespace vemko
