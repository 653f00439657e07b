/*
 * Turns events from one installed, unowned source into BIOS-style bytes, keeping the second half
 * of a two-part key and the shift state between calls.
 */
#include "platform/keyboard.h"

#include "platform/clock.h"
#include "platform/port.h"
#include "platform/presenter.h"
#include "platform/signals.h"

namespace vemko {

namespace {
KeySource* source = nullptr;
bool scanPending = false;
uint8_t pendingScan = 0;
uint8_t insertToggle = 0;
uint8_t lastShift = 0;
}  // namespace

void SetKeySource(KeySource* s) {
  source = s;
}
KeySource* CurrentKeySource() {
  return source;
}

uint8_t GetKey() {
  CheckInterrupt();
  // The second half needs no source, redraw or power-down.
  if (scanPending) {
    scanPending = false;
    return pendingScan;
  }
  // Nobody is kept waiting with 12 V on the chip: a person may take minutes, or never answer.
  PowerDownIfVppOn();
  // The power-down acts on no pending signal itself, so one that came meanwhile is acted on here.
  CheckInterrupt();
  PresentScreen();
  if (!source) throw KeysExhausted{};
  KeyEvent k;
  {
    PersonWait wait;
    k = source->Read();
  }
  CheckInterrupt();
  if (k.ch == 0 && k.scan == scan::Ins) insertToggle ^= 0x80;
  // Bit 7 belongs to insertToggle alone: a shift of 0x81 is kept as 0x01.
  lastShift = static_cast<uint8_t>(k.shift & 0x7F);
  if (k.ch == 0) {
    scanPending = true;
    pendingScan = k.scan;
  }
  return k.ch;
}

uint8_t ShiftFlags() {
  return static_cast<uint8_t>(lastShift | insertToggle);
}

// The installed source stays.
void ResetKeyboard() {
  scanPending = false;
  pendingScan = 0;
  insertToggle = 0;
  lastShift = 0;
}

}  // namespace vemko
