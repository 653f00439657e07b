// The key loop that the list dialogs share (the options dialog, the sequence setup, the file
// dialog): a highlighted row moved with Up and Down, Enter to choose, Esc to leave, F1 for help.
#pragma once
#include <cstdint>
#include <functional>

namespace vemko {

struct ListDialog {
  // Draws the current row, highlighted while a key is awaited and plain once it has come.
  std::function<void(bool highlighted)> drawCurrent;
  // Selects the dialog's window again after the help page has been shown over it.
  std::function<void()> setWindow;
  std::function<void()> up, down;
  // Enter and Esc; true ends the loop. Without an Esc handler Esc just ends it.
  std::function<bool()> enter, escape;
  // Any other key without a character; true ends the loop.
  std::function<bool(uint8_t scan)> otherKey;
  // The help page F1 opens; below 0, the one HelpTopic names already.
  int helpTopic = -1;
};

void RunListDialog(const ListDialog& dialog);

// Up and Down over rows 0 to last, held at both ends.
void CursorUp(int& cursor);
void CursorDown(int& cursor, int last);

}  // namespace vemko
