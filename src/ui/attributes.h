// The screen's attributes named by what shows them. Each look has a colour attribute and the one
// a monochrome display shows instead; ColorDisplay chooses between them.
#pragma once
#include <cstdint>

namespace vemko {

struct Look {
  uint8_t colour;
  uint8_t mono;
};

// Black on white: the title line, the panels and the hex view, the status texts of erase and
// save, the sequence setup's highlighted row.
constexpr Look kPanel{0xF0, 0x70};
// Dark grey on white: the status line, the options panel's rows and marks, operation labels,
// the line editor.
constexpr Look kPanelText{0xF8, 0x70};
// White on red: the headings of the main screen's panels and of the hex view.
constexpr Look kHeading{0x4F, 0x07};
// Cyan on white: the addresses of the hex view.
constexpr Look kHexAddress{0xF3, 0x70};
// Red on white, bold without colour: the bytes of the hex view where the last verify found the
// chip different.
constexpr Look kHexDifference{0xF4, 0x0F};
// The options dialog's highlighted choice.
constexpr Look kChoiceCursor{0x8F, 0x07};
// The sequence setup: its title and key lines, and its rows.
constexpr Look kSetupHeading{0x4F, 0x70};
constexpr Look kSetupRow{0x0F, 0x07};
// The file dialog: its window, its rows and the highlighted row.
constexpr Look kFileWindow{0x71, 0x07};
constexpr Look kFileRow{0x7F, 0x07};
constexpr Look kFileCursor{0xF1, 0x70};
// White on cyan: the file dialog's title and the page viewer's lines.
constexpr Look kPageText{0x3F, 0x70};
// The page viewer's title and key lines.
constexpr Look kPageFrame{0x4F, 0x0F};
// White on blue: the message box.
constexpr Look kMessage{0x1F, 0x70};

// The main screen's backdrop in colour; a monochrome display shows kBackdropMonoChar in kInverse.
constexpr uint8_t kBackdropColour = 0x80;
constexpr uint8_t kBackdropMonoChar = 0xB1;  // ▒
// Black on black: the sequence setup's window before it is drawn.
constexpr uint8_t kBlank = 0x00;

// The attribute of the look for the display kind in use.
uint8_t ByDisplay(Look look);

}  // namespace vemko
