/*
 * Stores bytes straight into screen cells in grid mode; in any other mode it passes the text to
 * WriteText, and clearRest has no effect.
 */
#include "ui/glyph_text.h"

#include "platform/console.h"
#include "platform/screen.h"

namespace vemko {

void WriteGlyphs(std::string_view text, bool clearRest) {
  if (GetConsoleMode() != ConsoleMode::Grid) {
    WriteText(text);
    return;
  }
  WindowRect w = CurrentWindow();
  int width = w.right - w.left + 1;
  int col = CursorColumn(), row = CursorRow();
  // Cursor positions count from 1 within the window: top 5 and row 2 give screen row 6.
  int screenRow = w.top + row - 1;
  for (char ch : text) {
    if (col > width) break;
    Screen().At(w.left + col - 1, screenRow) = Cell{static_cast<uint8_t>(ch), TextAttribute};
    ++col;
  }
  if (clearRest)
    for (int c = col; c <= width; ++c)
      Screen().At(w.left + c - 1, screenRow) = Cell{' ', TextAttribute};
  MoveCursor(col <= width ? col : width, row);
}

}  // namespace vemko
