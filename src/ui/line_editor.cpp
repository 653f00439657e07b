#include "ui/line_editor.h"

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/presenter.h"
#include "state/state.h"
#include "ui/attributes.h"
#include "ui/help.h"
#include "ui/text.h"

namespace vemko {

namespace {

constexpr uint8_t kMaskChar = 0xFE;  // "■"

struct Field {
  uint8_t column, row, maxLen;
  bool masked;
  std::string& text;
  size_t pos;

  void Draw(bool cursorToPos) const {
    MoveCursor(column, row);
    WriteText(masked ? RepeatChar(static_cast<int>(text.size()), static_cast<char>(kMaskChar))
                     : text);
    WriteText(Spaces(maxLen - static_cast<int>(text.size())));
    if (cursorToPos) MoveCursor(column + static_cast<int>(pos), row);
  }
};

// Every shift-state bit clear means overwrite; any bit set (Insert, a lock, a held key) inserts.
bool OverwriteMode() {
  return ShiftFlags() == 0;
}

void SetEditAttribute() {
  TextAttribute = ByDisplay(kPanelText);
}

// Waits for a key with the text cursor shown at the edit position; scan is set for a key
// without a character.
uint8_t ReadKey(const Field& f, uint8_t& scan) {
  MoveCursor(f.column + static_cast<int>(f.pos), f.row);
  WindowRect w = CurrentWindow();
  ShowTextCursor(w.left + f.column + static_cast<int>(f.pos), w.top + f.row);
  uint8_t ch = GetKey();
  scan = ch == 0 ? GetKey() : 0;
  HideTextCursor();
  return ch;
}

}  // namespace

void EditLine(uint8_t column, uint8_t row, uint8_t maxLen, std::string& text, uint8_t& code) {
  // A text longer than the field is cut to it, so that every character edited is visible.
  if (text.size() > maxLen) text.resize(maxLen);
  Field f{column, row, maxLen, (code & 0x80) != 0, text, text.size()};
  SetEditAttribute();
  f.Draw(true);
  for (bool ended = false; !ended;) {
    uint8_t scan = 0;
    uint8_t ch = ReadKey(f, scan);
    bool overwrite = OverwriteMode();
    SetEditAttribute();
    if (ch == 0) {
      switch (scan) {
        case scan::F1:
          ShowHelp();
          break;
        case scan::Right:
          if (f.pos < text.size()) ++f.pos;
          break;
        case scan::Left:
          if (f.pos > 0) --f.pos;
          break;
        case scan::Up:
          code = 10;
          ended = true;
          break;
        case scan::Down:
          code = 11;
          ended = true;
          break;
        case scan::Ins:
          f.Draw(true);
          break;
        case scan::Del:
          if (!text.empty()) {
            if (f.pos < text.size()) text.erase(f.pos, 1);
            f.Draw(true);
          }
          break;
        default:
          break;
      }
    } else if (ch >= 32 && ch <= 127) {
      if (text.size() < maxLen) {
        if (overwrite && f.pos < text.size())
          text[f.pos] = static_cast<char>(ch);
        else
          text.insert(f.pos, 1, static_cast<char>(ch));
        ++f.pos;
        f.Draw(true);
      }
    } else if (ch == key::Backspace) {
      if (f.pos > 0 && !text.empty()) {
        text.erase(f.pos - 1, 1);
        --f.pos;
        f.Draw(true);
      }
    } else if (ch == key::Enter) {
      code = 11;
      ended = true;
    } else if (ch == key::Esc) {
      code = 1;
      ended = true;
    }
  }
  TextAttribute = kPlain;
  f.Draw(false);
}

}  // namespace vemko
