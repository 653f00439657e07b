// The 80x25 cell grid: the program's video memory, which the console, the screen regions and the
// terminal presenter all work on.
#pragma once
#include <cstdint>

namespace vemko {

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;

// A cell attribute's colour (one nibble's low three bits, CGA order: blue 1, green 2, red 4) in
// ANSI order (red 1, green 2, blue 4): the red and blue bits swap.
constexpr int CgaToAnsi(int cga) {
  return (cga & 2) | ((cga & 1) << 2) | ((cga & 4) >> 2);
}

// Light grey on black, as a text screen starts and as the batch face writes; and its inverse.
constexpr uint8_t kPlain = 0x07;
constexpr uint8_t kInverse = 0x70;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = kPlain;
  // Stream rows only: the character of a name from outside that ch (its code-page glyph, or
  // '?') stands for, written out as it came; 0 for none.
  char32_t text = 0;
  bool operator==(const Cell&) const = default;
};

struct ScreenGrid {
  Cell cells[kScreenRows][kScreenCols];
  // 0-based column and row.
  Cell& At(int col, int row) { return cells[row][col]; }
  const Cell& At(int col, int row) const { return cells[row][col]; }
  bool operator==(const ScreenGrid&) const = default;
};

ScreenGrid& Screen();

// Blank cells in attribute 0x07, as a text screen starts.
void ResetScreen();

}  // namespace vemko
