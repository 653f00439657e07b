#include "ops/lock.h"

#include "image/state.h"
#include "link/pulses.h"
#include "ops/port_failure.h"
#include "platform/console.h"
#include "ui/message_box.h"

namespace vemko {

std::string WriteProtectionLocks() {
  const uint16_t base = State.PortBase;
  switch (State.ProtectionMode) {
    case 1:
      WriteLockBit1(base);
      State.HelpTopic = 8;
      return "MCU write protected";
    case 2:
      WriteLockBit1(base);
      WriteLockBit2(base);
      State.HelpTopic = 8;
      return "MCU read/write protected";
    default:
      return "";
  }
}

void LockMcu() {
  std::string message = WriteProtectionLocks();
  if (PortFailed()) return;
  if (message.empty()) {
    State.HelpTopic = 6;
    message = "No protection enabled";
  }
  // Like the other batch operations, the lock starts its own console line.
  if (!State.Interactive) NewLine();
  MessageBox(message);
}

}  // namespace vemko
