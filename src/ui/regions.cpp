#include "ui/regions.h"

#include "platform/console.h"
#include "platform/screen.h"

namespace vemko {

// The cells live in our own grid, not behind a CGA adapter, so there is no snow to avoid.

void FillWindow(uint8_t ch, uint8_t attribute) {
  WindowRect w = CurrentWindow();
  ScreenGrid& g = Screen();
  for (int r = w.top; r <= w.bottom; ++r)
    for (int c = w.left; c <= w.right; ++c) g.At(c, r) = Cell{ch, attribute};
}

void SaveWindow(uint8_t* buffer) {
  WindowRect w = CurrentWindow();
  const ScreenGrid& g = Screen();
  for (int r = w.top; r <= w.bottom; ++r) {
    for (int c = w.left; c <= w.right; ++c) {
      const Cell& cell = g.At(c, r);
      *buffer++ = cell.ch;
      *buffer++ = cell.attr;
    }
  }
}

void RestoreWindow(const uint8_t* buffer) {
  WindowRect w = CurrentWindow();
  ScreenGrid& g = Screen();
  for (int r = w.top; r <= w.bottom; ++r) {
    for (int c = w.left; c <= w.right; ++c) {
      g.At(c, r) = Cell{buffer[0], buffer[1]};
      buffer += 2;
    }
  }
}

uint16_t WindowBufferSize() {
  WindowRect w = CurrentWindow();
  return static_cast<uint16_t>((w.right - w.left + 1) * (w.bottom - w.top + 1) * 2);
}

}  // namespace vemko
