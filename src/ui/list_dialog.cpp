/*
 * Runs a key loop that acts through the dialog's callbacks, drawing the row plain again before the
 * key is handled.
 */
#include "ui/list_dialog.h"

#include "platform/keyboard.h"
#include "state/state.h"
#include "ui/help.h"

namespace vemko {

void RunListDialog(const ListDialog& d) {
  for (;;) {
    d.drawCurrent(true);
    uint8_t ch = GetKey();
    d.drawCurrent(false);
    if (ch == 0) {
      uint8_t code = GetKey();
      if (code == scan::F1) {
        if (d.helpTopic >= 0) State.HelpTopic = static_cast<uint16_t>(d.helpTopic);
        ShowHelp();
        // The help viewer leaves the whole screen selected, so the dialog's window must be set
        // before the next draw.
        d.setWindow();
      } else if (code == scan::Up) {
        d.up();
      } else if (code == scan::Down) {
        d.down();
      } else if (d.otherKey && d.otherKey(code)) {
        return;
      }
    } else if (ch == key::Enter) {
      if (d.enter()) return;
    } else if (ch == key::Esc) {
      if (!d.escape || d.escape()) return;
    }
  }
}

void CursorUp(int& cursor) {
  if (cursor > 0) --cursor;
}

// With last at -1, as for an empty list, a cursor of 0 stays put.
void CursorDown(int& cursor, int last) {
  if (cursor < last) ++cursor;
}

}  // namespace vemko
