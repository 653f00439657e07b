/*
 * Keeps one cursor, window and attribute for both output modes and sends written characters
 * through PutChar, which stores cells in the screen grid or collects the current line in con.line.
 * On the grid a line feed below the last row scrolls the window; on the stream it hands the line
 * to the sink and starts an empty one. WriteText and WriteName report a changed stream row once,
 * after the whole text, so a sink need not redraw for every character. Without a sink, stream rows
 * are dropped.
 */
#include "platform/console.h"

#include <cmath>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace vemko {

uint8_t TextAttribute = kPlain;

namespace {

// The stream console has no rows to address; it reports the bottom row, where a scrolling
// console's cursor stands, so that a saved row can be passed back to MoveCursor.
constexpr int kStreamRow = kScreenRows;

// The window is 0-based on the screen and the cursor 1-based inside it, so a screen column is
// win.left + col - 1. Stream writing ignores the window and uses the full kScreenCols.
struct ConsoleState {
  ConsoleMode mode = ConsoleMode::Stream;
  WindowRect win{0, 0, kScreenCols - 1, kScreenRows - 1};
  int col = 1;  // 1-based within the window
  int row = 1;
  // Stream mode: the current line.
  Cell line[kScreenCols];
  // The furthest column written, not the cursor: after a carriage return col is 1 but the length
  // stays, so a shorter text written over a longer one leaves the old tail.
  int lineLength = 0;
  StreamSink* sink = nullptr;
};

ConsoleState con;

int WinWidth() {
  return con.win.right - con.win.left + 1;
}
int WinHeight() {
  return con.win.bottom - con.win.top + 1;
}

// Grid mode: fills the screen cells of columns left..right on rows top..bottom (0-based).
void FillCells(int left, int top, int right, int bottom) {
  ScreenGrid& g = Screen();
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) g.At(c, r) = Cell{' ', TextAttribute};
}

// Copies from the top down, so that each row is read before it is overwritten. A window of one row
// is only cleared.
void ScrollWindowUp() {
  ScreenGrid& g = Screen();
  for (int r = con.win.top; r < con.win.bottom; ++r)
    for (int c = con.win.left; c <= con.win.right; ++c) g.At(c, r) = g.At(c, r + 1);
  FillCells(con.win.left, con.win.bottom, con.win.right, con.win.bottom);
}

// Leaves the column alone; a caller that starts a new line sets col to 1 itself.
void GridLineFeed() {
  if (++con.row > WinHeight()) {
    ScrollWindowUp();
    con.row = WinHeight();
  }
}

void EmptyStreamRow() {
  for (Cell& c : con.line) c = Cell{};
  con.lineLength = 0;
}

// The sink gets a pointer to con.line itself, so it must be called before the row is emptied. The
// column is left to the caller.
void StreamRowDone() {
  if (con.sink) con.sink->RowDone(con.line, con.lineLength);
  EmptyStreamRow();
}

void StreamChanged() {
  if (con.sink) con.sink->RowChanged(con.line, con.lineLength);
}

void PutChar(uint8_t ch, char32_t text = 0) {
  bool grid = con.mode == ConsoleMode::Grid;
  switch (ch) {
    case 7:
      return;
    // Backspace only moves the cursor, stopping at column 1; the cell keeps its character.
    case 8:
      if (con.col > 1) --con.col;
      return;
    case 10:
      if (grid)
        GridLineFeed();
      else
        StreamRowDone();
      return;
    case 13:
      con.col = 1;
      return;
    default:
      break;
  }
  if (grid) {
    Screen().At(con.win.left + con.col - 1, con.win.top + con.row - 1) = Cell{ch, TextAttribute};
    // Wraps as soon as the last column is filled, not at the next character: in a window 10 wide
    // the tenth character makes col 11, which becomes 1 on the next row. Filling the bottom right
    // cell therefore scrolls the window.
    if (++con.col > WinWidth()) {
      con.col = 1;
      GridLineFeed();
    }
    return;
  }
  con.line[con.col - 1] = Cell{ch, TextAttribute, text};
  if (con.col > con.lineLength) con.lineLength = con.col;
  // Wrapping here keeps con.col - 1 a valid index into con.line for the next character.
  if (++con.col > kScreenCols) {
    StreamRowDone();
    con.col = 1;
  }
}

}  // namespace

void SetWindow(int left, int top, int right, int bottom) {
  // A rectangle off the screen or turned inside out is ignored, and the old window and cursor
  // stay.
  if (left < 1 || top < 1 || right > kScreenCols || bottom > kScreenRows || left > right ||
      top > bottom)
    return;
  con.win = WindowRect{left - 1, top - 1, right - 1, bottom - 1};
  con.col = 1;
  con.row = 1;
}

void SetWholeScreenWindow() {
  SetWindow(1, 1, kScreenCols, kScreenRows);
}

void MoveCursor(int column, int row) {
  // A stream has no rows to move to, so the row is ignored and the column is checked against the
  // full line, not the window.
  if (con.mode == ConsoleMode::Stream) {
    if (column >= 1 && column <= kScreenCols) con.col = column;
    return;
  }
  if (column < 1 || row < 1 || column > WinWidth() || row > WinHeight()) return;
  con.col = column;
  con.row = row;
}

int CursorColumn() {
  return con.col;
}
int CursorRow() {
  return con.mode == ConsoleMode::Stream ? kStreamRow : con.row;
}

void ClearWindow() {
  if (con.mode == ConsoleMode::Stream) {
    EmptyStreamRow();
    con.col = 1;
    StreamChanged();
    return;
  }
  FillCells(con.win.left, con.win.top, con.win.right, con.win.bottom);
  con.col = 1;
  con.row = 1;
}

void ClearToLineEnd() {
  if (con.mode == ConsoleMode::Stream) {
    for (int c = con.col - 1; c < kScreenCols; ++c) con.line[c] = Cell{' ', TextAttribute};
    // The row now ends before the cursor: with 20 cells written and the cursor at column 6, the
    // length becomes 5.
    if (con.lineLength >= con.col) con.lineLength = con.col - 1;
    StreamChanged();
    return;
  }
  int r = con.win.top + con.row - 1;
  FillCells(con.win.left + con.col - 1, r, con.win.right, r);
}

void WriteText(std::string_view text) {
  for (char ch : text) PutChar(static_cast<uint8_t>(ch));
  if (con.mode == ConsoleMode::Stream) StreamChanged();
}

void WriteName(std::string_view utf8) {
  if (con.mode == ConsoleMode::Grid) {
    WriteText(NameToCp437(utf8));
    return;
  }
  for (size_t i = 0; i < utf8.size();) {
    uint8_t b = static_cast<uint8_t>(utf8[i]);
    if (b < 0x80) {
      PutChar(b);
      ++i;
      continue;
    }
    Utf8Char c = DecodeUtf8(utf8, i);
    PutChar(NameGlyph(c), c.length ? c.cp : 0);
    // An invalid byte has length 0; stepping over one byte keeps the loop moving.
    i += c.length ? c.length : 1;
  }
  StreamChanged();
}

void WriteChar(uint8_t ch) {
  PutChar(ch);
  if (con.mode == ConsoleMode::Stream) StreamChanged();
}

std::string FormatReal(double value, int width, int decimals) {
  double scale = std::pow(10.0, decimals);
  // Rounding the magnitude sends halves away from zero: -0.125 with 2 decimals gives 12.5, then
  // 13, and in the end "-0.13".
  double scaled = std::floor(std::fabs(value) * scale + 0.5);
  // The sign is decided after rounding, so -0.001 with 2 decimals reads "0.00", not "-0.00".
  bool negative = value < 0 && scaled > 0;
  std::string digits = std::to_string(static_cast<long long>(scaled));
  // Zeros in front guarantee a digit before the point: "13" with 2 decimals becomes "013", then
  // "0.13".
  if (decimals > 0) {
    while (static_cast<int>(digits.size()) <= decimals) digits.insert(digits.begin(), '0');
    digits.insert(digits.end() - decimals, '.');
  }
  if (negative) digits.insert(digits.begin(), '-');
  // A number wider than width is written in full, never cut.
  if (static_cast<int>(digits.size()) < width)
    digits.insert(digits.begin(), static_cast<size_t>(width) - digits.size(), ' ');
  return digits;
}

void WriteReal(double value, int width, int decimals) {
  WriteText(FormatReal(value, width, decimals));
}

void NewLine() {
  if (con.mode == ConsoleMode::Stream) {
    StreamRowDone();
    con.col = 1;
    return;
  }
  con.col = 1;
  GridLineFeed();
}

WindowRect CurrentWindow() {
  return con.win;
}

ConsoleMode GetConsoleMode() {
  return con.mode;
}

void SetConsoleMode(ConsoleMode mode) {
  con.mode = mode;
  con.win = WindowRect{0, 0, kScreenCols - 1, kScreenRows - 1};
  con.col = 1;
  con.row = 1;
}

// The sink is not owned: it must outlive its use here or be replaced first.
void SetStreamSink(StreamSink* sink) {
  con.sink = sink;
}

void MakeRoomForOtherLine() {
  if (con.mode == ConsoleMode::Stream && con.sink && con.lineLength > 0)
    con.sink->MakeRoomForOtherLine();
}

void FlushStreamConsole(bool endLine) {
  if (con.sink && con.lineLength > 0) {
    if (endLine)
      con.sink->RowDone(con.line, con.lineLength);
    else
      con.sink->RowLeftOpen(con.line, con.lineLength);
  }
  // Flush runs even with no unfinished row, since the sink may still hold back earlier output.
  // Emptying the row afterwards keeps a second call from writing it again.
  if (con.sink) con.sink->Flush();
  EmptyStreamRow();
}

void ResetConsole() {
  // The sink is carried over, so a reset does not disconnect the output.
  StreamSink* sink = con.sink;
  con = ConsoleState{};
  con.sink = sink;
  TextAttribute = kPlain;
}

}  // namespace vemko
