#include "ui/message_box.h"

#include <cstdint>
#include <vector>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "state/state.h"
#include "ui/attributes.h"
#include "ui/help.h"
#include "ui/regions.h"

namespace vemko {

namespace {

constexpr uint8_t kCornerMark = 249;  // ∙

struct Box {
  int left, right;  // the box window's screen columns
  std::vector<uint8_t> saved;
};

void SetBoxWindow(const Box& box) {
  SetWindow(box.left, 11, box.right, 13);
}

Box OpenBox(const std::string& fullText) {
  std::string text = fullText.substr(0, kMaxBoxText);
  int length = static_cast<int>(text.size());
  int h = length / 2;
  Box box{35 - h, 45 + h, {}};
  SetBoxWindow(box);
  box.saved.resize(WindowBufferSize());
  SaveWindow(box.saved.data());
  TextAttribute = ByDisplay(kMessage);
  ClearWindow();
  // One column wider on the right, so that the last mark is never written into the window's
  // last cell, which would scroll it.
  SetWindow(box.left, 11, 46 + h, 13);
  for (int row : {1, 3}) {
    for (int column : {1, length + 10}) {
      MoveCursor(column, row);
      WriteChar(kCornerMark);
    }
  }
  MoveCursor(5, 2);
  WriteText(" " + text + " ");
  return box;
}

void CloseBox(const Box& box) {
  SetBoxWindow(box);
  RestoreWindow(box.saved.data());
  SetWholeScreenWindow();
}

// Reads keys until one with a character arrives and returns it; F1 opens the help meanwhile.
uint8_t WaitForCharacter() {
  for (;;) {
    uint8_t ch = GetKey();
    if (ch != 0) return ch;
    if (GetKey() == scan::F1) ShowHelp();
  }
}

}  // namespace

void MessageBox(const std::string& text) {
  if (!State.Interactive) {
    WriteText(text);
    NewLine();
    return;
  }
  Box box = OpenBox(text);
  WaitForCharacter();
  CloseBox(box);
}

bool AskYesNo(const std::string& question) {
  Box box = OpenBox(question);
  uint8_t ch;
  do {
    ch = WaitForCharacter();
  } while (ch != 'Y' && ch != 'y' && ch != 'N' && ch != 'n');
  CloseBox(box);
  return ch == 'Y' || ch == 'y';
}

}  // namespace vemko
