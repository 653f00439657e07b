/*
 * Maps option values to panel rows, with 0 as the answer that WriteMark turns into no output.
 */
#include "ui/options_panel.h"

#include "platform/console.h"
#include "state/state.h"

namespace vemko {

int PortRow(uint16_t base) {
  switch (base) {
    case 0x378:
      return 2;
    case 0x278:
      return 3;
    case 0x3BC:
      return 4;
    default:
      return 0;
  }
}

int SizeRow(uint16_t size) {
  switch (size) {
    case 1024:
      return 5;
    case 2048:
      return 6;
    case 4096:
      return 7;
    default:
      return 0;
  }
}

int ProtectionRow(uint8_t mode) {
  // Modes 0, 1 and 2 fall on rows 9, 10 and 11.
  return mode <= 2 ? 9 + mode : 0;
}

void SetOptionsPanelWindow() {
  SetWindow(2, 13, 40, 23);
}

// The row counts within the panel's window, which must be selected first.
void WriteMark(int row, uint8_t ch) {
  if (row == 0) return;
  MoveCursor(17, row);
  WriteChar(ch);
}

}  // namespace vemko
