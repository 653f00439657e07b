/*
 * Shows the programming sequence choices as a list of check marks over the current screen and lets
 * the user flip them. SequenceSetup saves the cells under its window, draws the list, and gives
 * ListDialog callbacks that share one local cursor. Enter writes straight into
 * State.SequenceOptions(), so nothing is left to store or undo when the dialog closes.
 */
#include "shell/sequence_setup.h"

#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "state/state.h"
#include "ui/attributes.h"
#include "ui/list_dialog.h"
#include "ui/regions.h"

namespace vemko {

namespace {

const char* const kItemTexts[kSequenceChoices] = {
    "Identification                     ", "Erase EEprom and blank check       ",
    "Program EEprom memory              ", "Verify contents                    ",
    "Lock EEprom                        ", "Reports                            ",
    "Messages durring programming       ", "Leave program when finished        ",
};

void SetDialogWindow() {
  SetWindow(20, 7, 60, 16);
}

// Row 1 holds the heading, so item 0 goes to row 2 and item 7 to row 9, just above the help line
// in row 10.
void DrawItem(int i) {
  MoveCursor(2, i + 2);
  WriteText(State.SequenceOptions()[i] ? Cp("(√) ") : "( ) ");
  WriteText(State.MenuText[i]);
}

}  // namespace

void SequenceSetup() {
  for (int i = 0; i < kSequenceChoices; ++i) State.MenuText[i] = kItemTexts[i];
  SetDialogWindow();
  // The buffer is sized after the dialog's window is set, because the size follows the window.
  std::vector<uint8_t> saved(WindowBufferSize());
  SaveWindow(saved.data());
  FillWindow(' ', kBlank);
  TextAttribute = ByDisplay(kSetupHeading);
  MoveCursor(1, 1);
  WriteText(" Programming sequence setup");
  ClearToLineEnd();
  MoveCursor(1, 10);
  TextAttribute = ByDisplay(kSetupHeading);
  WriteText(Cp(" F1∙Help  │"));
  ClearToLineEnd();
  TextAttribute = ByDisplay(kSetupRow);
  for (int i = 0; i < kSequenceChoices; ++i) DrawItem(i);

  int cursor = 0;
  ListDialog d;
  d.drawCurrent = [&](bool highlighted) {
    TextAttribute = ByDisplay(highlighted ? kPanel : kSetupRow);
    DrawItem(cursor);
  };
  d.setWindow = SetDialogWindow;
  d.up = [&] { CursorUp(cursor); };
  d.down = [&] { CursorDown(cursor, kSequenceChoices - 1); };
  d.enter = [&] {
    uint8_t& choice = State.SequenceOptions()[cursor];
    choice = choice ? 0 : 1;
    return false;
  };
  d.helpTopic = topic::SequenceSetup;
  RunListDialog(d);

  // The same window must be set again, so that the saved cells return to where they were taken.
  SetDialogWindow();
  RestoreWindow(saved.data());
  SetWholeScreenWindow();
}

}  // namespace vemko
