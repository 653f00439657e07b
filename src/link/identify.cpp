#include "link/identify.h"

#include <string>

#include "link/pattern.h"
#include "link/sequences.h"
#include "platform/cp437.h"
#include "platform/port.h"
#include "platform/port_trace.h"
#include "state/state.h"
#include "ui/message_box.h"
#include "ui/text.h"

namespace vemko {

void IdentifyMcu(uint16_t base) {
  PortSequence named("IdentifyMcu");
  // Entering 10 from 01 is the RST edge that puts the chip's address counter at 0.
  StepControl(base, "---xxx01");
  StepControl(base, "---xxx10");
  StepData(base, "xxxxxx1x");
  StepData(base, "xx00xxx0");
  uint8_t signature[4];
  for (uint8_t& b : signature) {
    b = ShiftInByte(base);
    NextAddress(base);
  }
  StepControl(base, "---xxx01");
  StepControl(base, "---xxx10");

  // Only the device code at signature address 1 decides.
  State.DetectedSize = 0;
  std::string code = HexByte(signature[1]);
  if (code == "11") State.DetectedSize = 1024;
  if (code == "21") State.DetectedSize = 2048;
  if (code == "41") State.DetectedSize = 4096;

  StepData(base, "xxxxx0xx");
  StepControl(base, "---xxx0x");

  // A port that is not connected reads a signature of its own making: no chip was identified,
  // and the face that asked says why.
  if (!PortConnected()) {
    State.DetectedSize = 0;
    State.ErrorFlag = 1;
    return;
  }
  if (State.DetectedSize == 0) {
    State.HelpTopic = topic::NotIdentified;
    if (State.ShowMessages) MessageBox(Cp("! Neidentifikovan MCU !"));
    State.ErrorFlag = 1;
  } else {
    State.McuSize = State.DetectedSize;
  }
}

}  // namespace vemko
