#include "shell/test_screen.h"

#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/presenter.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "terminal/full_screen.h"

namespace vemko {

namespace {

using namespace test_screen;

// Cells written straight into the grid: every byte is a glyph here, 7, 8, 10 and 13 included.
void PutRaw(int col, int row, const std::string& bytes, uint8_t attr) {
  for (size_t i = 0; i < bytes.size() && col + static_cast<int>(i) <= kScreenCols; ++i)
    Screen().At(col - 1 + static_cast<int>(i), row - 1) =
        Cell{static_cast<uint8_t>(bytes[i]), attr};
}

std::string Hex(int v) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
  return buf;
}

void DrawTables() {
  TextAttribute = kPlain;
  ClearWindow();
  PutRaw(1, 1, "Vemko terminal check: 256 characters, 256 attributes, keys as codes", kInverse);
  for (int k = 0; k < 8; ++k) {
    PutRaw(1, kCharRow + k, Hex(k * 32), kPlain);
    PutRaw(1, kAttrRow + k, Hex(k * 32), kPlain);
    for (int i = 0; i < 32; ++i) {
      int v = k * 32 + i;
      PutRaw(kTableCol + 2 * i, kCharRow + k, std::string(1, static_cast<char>(v)), kPlain);
      PutRaw(kTableCol + 2 * i, kAttrRow + k, Hex(v), static_cast<uint8_t>(v));
    }
  }
  PutRaw(1, kKeyRow, "Key 0: press keys to see their codes", kPlain);
  PutRaw(1, kTextRow, "Text: " + ArgText(1), kPlain);
  PutRaw(1, kInfoRow, "Terminal: " + FullScreenDescription(), kPlain);
  PutRaw(1, kScreenRows,
         "Esc twice: leave  Ctrl+B: a second of work  Ctrl+W: wait  Ctrl+T: text cursor", kInverse);
}

void ShowKey(int count, const std::string& codes) {
  std::string line = "Key " + std::to_string(count) + ": " + codes + "  shift " + Hex(ShiftFlags());
  line.resize(kScreenCols, ' ');
  PutRaw(1, kKeyRow, line, kPlain);
}

// Works for a second as a chip operation does: the grid changes all the time, the terminal is
// refreshed only when due, and keys typed meanwhile wait (Ctrl+C ends the program at once).
void Busy() {
  uint64_t end = MonotonicUs() + 1000000;
  for (int step = 1; MonotonicUs() < end; ++step) {
    PutRaw(1, kBusyRow, "Busy: " + std::to_string(step), kPlain);
    PresentScreenIfDue();
    TheClock().WaitUs(100);
  }
  PutRaw(1, kBusyRow, std::string("Busy: done") + std::string(20, ' '), kPlain);
}

// Waits a second as the chip operations wait on the board: the screen presented once, then no
// key read and nothing drawn until the wait is over.
void Wait() {
  PutRaw(1, kBusyRow, "Waiting", kPlain);
  DelayMs(1000);
  PutRaw(20, kBusyRow, "Waited", kPlain);
}

}  // namespace

void RunTestScreen() {
  StartFullScreen();
  DrawTables();
  int count = 0;
  bool lastWasEsc = false;
  bool cursor = false;
  for (;;) {
    uint8_t ch = GetKey();
    std::string codes = std::to_string(ch);
    if (ch == 0) codes.append(" ").append(std::to_string(GetKey()));
    ShowKey(++count, codes);
    if (ch == kBusyKey) Busy();
    if (ch == kWaitKey) Wait();
    if (ch == kCursorKey) {
      cursor = !cursor;
      if (cursor)
        ShowTextCursor(7, kTextRow);
      else
        HideTextCursor();
    }
    if (ch == key::Esc && lastWasEsc) ExitProgram(0);
    lastWasEsc = ch == key::Esc;
  }
}

}  // namespace vemko
