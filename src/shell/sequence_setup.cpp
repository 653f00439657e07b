#include "shell/sequence_setup.h"

#include <vector>

#include "image/state.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "ui/attributes.h"
#include "ui/help.h"
#include "ui/options_panel.h"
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

void DrawItem(int i) {
  MoveCursor(2, i + 2);
  WriteText(State.SequenceOptions()[i] ? Cp("(√) ") : "( ) ");
  WriteText(State.MenuText[i]);
}

}  // namespace

void SequenceSetup() {
  for (int i = 0; i < kSequenceChoices; ++i) State.MenuText[i] = kItemTexts[i];
  SetDialogWindow();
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
  uint8_t key;
  do {
    TextAttribute = ByDisplay(kPanel);
    DrawItem(cursor);
    key = GetKey();
    TextAttribute = ByDisplay(kSetupRow);
    DrawItem(cursor);
    if (key == 0) {
      switch (GetKey()) {
        case scan::Up:
          if (cursor > 0) --cursor;
          break;
        case scan::Down:
          if (cursor < kSequenceChoices - 1) ++cursor;
          break;
        case scan::F1:
          State.HelpTopic = 10;
          ShowHelp();
          SetDialogWindow();
          break;
        default:
          break;
      }
    } else if (key == 13) {
      uint8_t& choice = State.SequenceOptions()[cursor];
      choice = choice ? 0 : 1;
    }
  } while (key != 27);

  SetDialogWindow();
  RestoreWindow(saved.data());
  SetWindow(1, 1, 80, 25);
}

}  // namespace vemko
