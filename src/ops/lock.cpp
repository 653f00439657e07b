/*
 * Sends the lock bits for the current ProtectionMode and tells the user the result.
 * WriteProtectionLocks does the sending and hands back the text; LockMcu and LockWithPrompt differ
 * in what they ask and print around it. Both check PortFailed before showing that text, since it
 * is chosen from the mode alone and says nothing about whether the port was still connected.
 */
#include "ops/lock.h"

#include "link/pulses.h"
#include "ops/port_failure.h"
#include "platform/console.h"
#include "platform/port_trace.h"
#include "state/state.h"
#include "ui/message_box.h"

namespace vemko {

namespace {

void SayNoProtection() {
  State.HelpTopic = topic::NoProtection;
  MessageBox("No protection enabled");
}

}  // namespace

std::string WriteProtectionLocks() {
  const uint16_t base = State.PortBase;
  switch (State.ProtectionMode) {
    case 1:
      WriteLockBit1(base);
      State.HelpTopic = topic::Protected;
      return "MCU write protected";
    case 2:
      WriteLockBit1(base);
      WriteLockBit2(base);
      State.HelpTopic = topic::Protected;
      return "MCU read/write protected";
    default:
      return "";
  }
}

void LockMcu() {
  PortSequence named("LockMcu");
  std::string message = WriteProtectionLocks();
  if (PortFailed()) return;
  // Like the other batch operations, the lock starts its own console line.
  if (!State.Interactive) NewLine();
  // Empty text means the mode named no lock bit, so nothing was sent.
  if (message.empty())
    SayNoProtection();
  else
    MessageBox(message);
}

void LockWithPrompt() {
  if (State.ProtectionMode == 0) {
    SayNoProtection();
    return;
  }
  if (!AskYesNo("Do you want to protect your ATMEL MCU [Y/N]?")) return;
  std::string message = WriteProtectionLocks();
  if (PortFailed()) return;
  // The main screen's read/write text has always ended in a blank.
  if (State.ProtectionMode == 2) message += ' ';
  MessageBox(message);
}

}  // namespace vemko
