#include "ui/text_page.h"

#include <cstdint>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "state/state.h"
#include "ui/attributes.h"
#include "ui/regions.h"

namespace vemko {

namespace {

constexpr int kPageRows = 12;
// The window is 51 columns wide: 50 characters leave the cursor on its row, so that clearing
// the rest of the row never reaches the next one.
constexpr size_t kShownWidth = 50;

// An entry as drawn: cut to the shown width, with the codes the console would act on (beep,
// backspace, line feed, carriage return) shown as blanks so that a damaged file cannot move
// the cursor.
std::string Shown(const std::string& entry) {
  std::string s = entry.substr(0, kShownWidth);
  for (char& c : s)
    if (c == 7 || c == 8 || c == 10 || c == 13) c = ' ';
  return s;
}

// Down stops when the entry below the page is the end marker, or when there is none.
bool CanScrollDown(const std::vector<std::string>& lines, int top) {
  size_t below = static_cast<size_t>(top + kPageRows);
  return below < lines.size() && lines[below] != kPageEndMarker;
}

}  // namespace

void DrawTextPage(const std::vector<std::string>& lines, int top) {
  TextAttribute = ByDisplay(kPageText);
  for (int row = 2; row <= kPageRows + 1; ++row) {
    MoveCursor(1, row);
    int entry = top + row - 2;
    if (entry >= 0 && static_cast<size_t>(entry) < lines.size()) WriteText(Shown(lines[entry]));
    ClearToLineEnd();
  }
}

void ViewTextPage(const std::string& title, const std::string& keyLine,
                  const std::vector<std::string>& lines) {
  SetWindow(10, 5, 60, 18);
  std::vector<uint8_t> saved(WindowBufferSize());
  SaveWindow(saved.data());
  TextAttribute = ByDisplay(kPageFrame);
  MoveCursor(1, 1);
  WriteText(Shown(title));
  ClearToLineEnd();
  int top = 0;
  MoveCursor(1, 14);
  WriteText(Shown(keyLine));
  ClearToLineEnd();
  uint8_t ch;
  do {
    DrawTextPage(lines, top);
    ch = GetKey();
    if (ch == 0) {
      uint8_t code = GetKey();
      if (code == scan::Down && CanScrollDown(lines, top)) ++top;
      if (code == scan::Up && top > 0) --top;
    }
  } while (ch != key::Esc);
  RestoreWindow(saved.data());
  SetWholeScreenWindow();
}

}  // namespace vemko
