#include "ui/message_box.h"

#include <algorithm>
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
constexpr uint8_t kEnter = 13, kEscape = 27;

struct Box {
  int left, right, bottom;  // the box window's screen columns and last row
  std::vector<uint8_t> saved;
};

void SetBoxWindow(const Box& box) {
  SetWindow(box.left, 11, box.right, box.bottom);
}

// A box of one row per line, from row 11 down, as wide as the longest line.
Box OpenBox(const std::vector<std::string>& fullLines) {
  std::vector<std::string> lines;
  int length = 0;
  for (const std::string& line : fullLines) {
    if (lines.size() == kMaxBoxLines) break;
    lines.push_back(line.substr(0, kMaxBoxText));
    length = std::max(length, static_cast<int>(lines.back().size()));
  }
  const int rows = static_cast<int>(lines.size()) + 2;
  int h = length / 2;
  Box box{35 - h, 45 + h, 10 + rows, {}};
  SetBoxWindow(box);
  box.saved.resize(WindowBufferSize());
  SaveWindow(box.saved.data());
  TextAttribute = ByDisplay(kMessage);
  ClearWindow();
  // One column wider on the right, so that the last mark is never written into the window's
  // last cell, which would scroll it.
  SetWindow(box.left, 11, 46 + h, box.bottom);
  for (int row : {1, rows}) {
    for (int column : {1, length + 10}) {
      MoveCursor(column, row);
      WriteChar(kCornerMark);
    }
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    MoveCursor(5, 2 + static_cast<int>(i));
    WriteText(" " + lines[i] + " ");
  }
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
  MessageBox(std::vector<std::string>{text});
}

std::vector<std::string> BoxPieces(const std::string& line) {
  std::vector<std::string> pieces;
  std::string rest = line;
  while (rest.size() > kMaxBoxText) {
    size_t cut = rest.rfind(' ', kMaxBoxText);
    if (cut == std::string::npos || cut == 0) cut = kMaxBoxText;
    pieces.push_back(rest.substr(0, cut));
    rest = rest.substr(rest[cut] == ' ' ? cut + 1 : cut);
  }
  if (!rest.empty()) pieces.push_back(rest);
  return pieces;
}

void MessageBox(const std::vector<std::string>& lines) {
  if (!State.Interactive) {
    for (const std::string& line : lines) {
      WriteText(line);
      NewLine();
    }
    return;
  }
  Box box = OpenBox(lines);
  WaitForCharacter();
  CloseBox(box);
}

bool AskToGoOn(const std::vector<std::string>& lines) {
  Box box = OpenBox(lines);
  uint8_t ch;
  do {
    ch = WaitForCharacter();
  } while (ch != kEnter && ch != kEscape);
  CloseBox(box);
  return ch == kEnter;
}

bool AskYesNo(const std::string& question) {
  Box box = OpenBox({question});
  uint8_t ch;
  do {
    ch = WaitForCharacter();
  } while (ch != 'Y' && ch != 'y' && ch != 'N' && ch != 'n');
  CloseBox(box);
  return ch == 'Y' || ch == 'y';
}

}  // namespace vemko
