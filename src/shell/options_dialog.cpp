#include "shell/options_dialog.h"

#include "ops/identification.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/port.h"
#include "shell/port_problem.h"
#include "state/state.h"
#include "ui/attributes.h"
#include "ui/list_dialog.h"
#include "ui/message_box.h"
#include "ui/options_panel.h"

namespace vemko {

namespace {

const char* const kChoiceTexts[10] = {
    "378",
    "278",
    "3BC",
    "1051",
    "2051",
    "4051",
    "AUTO",
    "No protection        ",
    "Write protection     ",
    "Read/write protection",
};

constexpr uint16_t kPorts[3] = {0x378, 0x278, 0x3BC};
constexpr uint16_t kSizes[3] = {1024, 2048, 4096};

void DrawChoice(int cursor, uint8_t attribute) {
  TextAttribute = attribute;
  MoveCursor(18, cursor + 2);
  WriteText(State.MenuText[cursor]);
}

// The board now answers at another address, which may mean another device; one that cannot be
// opened is said at once, while the user still looks at the choice.
void ChoosePort(uint16_t base) {
  WriteMark(PortRow(State.PortBase), ' ');
  bool changed = base != State.PortBase;
  State.PortBase = base;
  WriteMark(PortRow(State.PortBase), kCheckMark);
  if (!changed) return;
  BindPort(State.PortBase);
  ShowPortProblems();
  SetOptionsPanelWindow();
}

void ChooseSize(int cursor) {
  SetOptionsPanelWindow();
  WriteMark(SizeRow(State.McuSize), ' ');
  if (cursor < 6) {
    State.McuSize = kSizes[cursor - 3];
    // The user's own choice replaces a size given for this run, and is saved as any choice.
    State.SizeOverridden = 0;
  } else {
    // AUTO identifies the chip, and says why it could not, as F8 does.
    State.ErrorFlag = 0;
    BeginPortStep();
    IdentifyMcu(State.PortBase);
    if (State.ErrorFlag) ShowPortFailure();
    SetOptionsPanelWindow();
  }
  TextAttribute = ByDisplay(kPanelText);
  WriteMark(SizeRow(State.McuSize), kCheckMark);
}

void ChooseProtection(int cursor) {
  WriteMark(ProtectionRow(State.ProtectionMode), ' ');
  State.ProtectionMode = static_cast<uint8_t>(cursor - 7);
  State.ProtectionOverridden = 0;
  WriteMark(ProtectionRow(State.ProtectionMode), kCheckMark);
}

}  // namespace

void OptionsDialog() {
  for (int i = 0; i < 10; ++i) State.MenuText[i] = kChoiceTexts[i];
  SetOptionsPanelWindow();
  State.ImageFromFile = 0;
  State.HelpTopic = topic::Options;
  int cursor = 0;
  ListDialog d;
  d.drawCurrent = [&](bool highlighted) {
    DrawChoice(cursor, ByDisplay(highlighted ? kChoiceCursor : kPanelText));
  };
  d.setWindow = SetOptionsPanelWindow;
  d.up = [&] { CursorUp(cursor); };
  d.down = [&] { CursorDown(cursor, 9); };
  d.enter = [&] {
    if (cursor <= 2)
      ChoosePort(kPorts[cursor]);
    else if (cursor <= 6)
      ChooseSize(cursor);
    else
      ChooseProtection(cursor);
    return false;
  };
  d.otherKey = [](uint8_t code) {
    if (code != scan::AltX) return false;
    if (AskYesNo("Leave program [Y/N] ?")) State.QuitRequested = 1;
    return true;
  };
  RunListDialog(d);
  SetWholeScreenWindow();
}

}  // namespace vemko
