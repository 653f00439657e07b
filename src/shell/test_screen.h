// The hidden --test-screen: every character and every attribute on the grid, and the keys read
// shown as their codes, for checking a terminal (and for the terminal's end-to-end tests).
#pragma once
#include <cstdint>

namespace vemko {

// Rows of the screen (1-based).
namespace test_screen {
constexpr int kCharRow = 3;   // 8 rows of 32 characters, from column kTableCol, every 2nd column
constexpr int kAttrRow = 12;  // 8 rows of 32 attributes, each its hex code in 2 cells
constexpr int kTableCol = 5;
constexpr int kKeyRow = 21;   // "Key N: codes  shift XX"
constexpr int kTextRow = 22;  // "Text: " and the first word of the command line, drawn raw
constexpr int kInfoRow = 23;  // how the terminal shows the grid
constexpr int kBusyRow = 24;  // Ctrl+B: a second of work that presents as a chip operation does
constexpr uint8_t kBusyKey = 2;
constexpr uint8_t kWaitKey = 23;    // Ctrl+W: a second's wait, as on the board, drawing nothing
constexpr uint8_t kCursorKey = 20;  // Ctrl+T: the text cursor on and off, at the text's start
}  // namespace test_screen

// Runs until Esc is pressed twice in a row; ends the program.
[[noreturn]] void RunTestScreen();

}  // namespace vemko
