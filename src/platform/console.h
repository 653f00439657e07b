// Windowed text console over either the cell grid (full-screen face) or a line stream (banner,
// usage text and batch face). Coordinates are 1-based and relative to the current window.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace vemko {

// Attribute of every write and clear; callers store to it directly.
extern uint8_t TextAttribute;

struct WindowRect {
  int left, top, right, bottom;  // 0-based screen columns and rows, inclusive
};

enum class ConsoleMode { Stream, Grid };

void SetWindow(int left, int top, int right, int bottom);
// The whole screen as the window: where every operation and dialog leaves it.
void SetWholeScreenWindow();
void MoveCursor(int column, int row);
int CursorColumn();
int CursorRow();
void ClearWindow();
void ClearToLineEnd();
void WriteText(std::string_view text);
void WriteChar(uint8_t ch);
// A name from outside, UTF-8 as it came: on the grid in the code page (NameToCp437), on the
// stream as the same characters, one cell each (an invalid byte as '?'). ASCII, controls
// included, is written as by WriteText.
void WriteName(std::string_view utf8);
void WriteReal(double value, int width, int decimals);
void NewLine();

WindowRect CurrentWindow();

// Fixed-point text of value, an exact half rounded away from zero, right-aligned in width.
std::string FormatReal(double value, int width, int decimals);

ConsoleMode GetConsoleMode();
// Switching resets the window to the whole screen and the cursor to its top-left cell.
void SetConsoleMode(ConsoleMode mode);

// Receives the stream console's rows. The row is the whole current line, cells up to the
// furthest column written.
class StreamSink {
 public:
  virtual ~StreamSink() = default;
  // The current row changed (for sinks that redraw it in place).
  virtual void RowChanged(const Cell* cells, int length) = 0;
  // The row is finished (a line break).
  virtual void RowDone(const Cell* cells, int length) = 0;
  // The program ends with this row unfinished.
  virtual void RowLeftOpen(const Cell* cells, int length) = 0;
  // Writes whatever is still kept back (the program ends).
  virtual void Flush() {}
  // A line of another stream (stderr) is about to be written; a sink that shows its unfinished
  // row on the same terminal takes it out of the way, to draw it again after that line.
  virtual void MakeRoomForOtherLine() {}
};

void SetStreamSink(StreamSink* sink);
// Writes an unfinished stream row, with a line end when endLine; called once when the program
// ends.
void FlushStreamConsole(bool endLine = false);

// Before a line on stderr: an unfinished stream row drawn on the same terminal moves out of its
// way, so the line stands on a row of its own.
void MakeRoomForOtherLine();

// Back to the start state: stream mode, whole-screen window, cursor home, attribute 0x07.
void ResetConsole();

}  // namespace vemko
