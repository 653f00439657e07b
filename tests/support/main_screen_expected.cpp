/*
 * The expected screen is built in layers, with later Fill and Text calls laid over earlier ones:
 * background, title, the three panels, then the status line. Columns and rows count from 1, and
 * one set of positions and texts serves both displays; the attributes and the background fill
 * differ.
 */
#include "main_screen_expected.h"

namespace vemko::test {

ExpectedScreen DrawnMainScreen(bool colour, const std::string& port) {
  // Picks the first attribute for colour and the second for monochrome: a(0x4F, 0x07) gives 0x4F
  // in colour.
  auto a = [colour](uint8_t c, uint8_t m) { return colour ? c : m; };
  ExpectedScreen e;
  if (colour)
    e.Fill(1, 1, 80, 25, ' ', 0x80);
  else
    e.Fill(1, 1, 80, 25, 0xB1, 0x70);
  e.Fill(1, 1, 80, 1, ' ', a(0xF0, 0x70))
      .Text(1, 1, " Vemko V2.5 │ AT89C1051/2051/4051 programmer on " + port, a(0xF0, 0x70));
  // Hex view.
  e.Fill(26, 3, 79, 11, ' ', a(0xF0, 0x70)).Fill(26, 3, 79, 3, ' ', a(0x4F, 0x07));
  e.Text(26, 3, " MCU memory contents (2.0KB)", a(0x4F, 0x07));
  const char* hex = "0123456789ABCDEF";
  // Each row stands for 16 bytes: r = 3 puts " 0030 " on row 7. Its six characters fill columns 26
  // to 31, so the bytes start at 32.
  for (int r = 0; r < 8; ++r) {
    std::string address = std::string(" 00") + hex[r] + "0 ";
    e.Text(26, 4 + r, address, a(0xF3, 0x70));
    std::string bytes = "00";
    for (int i = 1; i < 16; ++i) bytes += " 00";
    e.Text(32, 4 + r, bytes, a(0xF8, 0x70));
  }
  // Operations panel.
  e.Fill(2, 3, 24, 11, ' ', a(0xF0, 0x70)).Fill(2, 3, 24, 3, ' ', a(0x4F, 0x07));
  e.Text(2, 3, " Operations", a(0x4F, 0x07));
  const char* ops[] = {"F2 ∙ Save file",          "F3 ∙ Load file",       "F4 ∙ Clear MCU",
                       "F5 ∙ Program MCU EEprom", "F6 ∙ Contents verify", "F7 ∙ Read EEprom",
                       "F8 ∙ MCU identification", "F9 ∙ MCU lock "};
  for (int i = 0; i < 8; ++i) e.Text(2, 4 + i, ops[i], a(0xF8, 0x70));
  // Options panel.
  e.Fill(2, 13, 40, 23, ' ', a(0xF0, 0x70)).Fill(2, 13, 40, 13, ' ', a(0x4F, 0x07));
  e.Text(2, 13, " Programmer options", a(0x4F, 0x07));
  const char* options[] = {"Port          : 378 (lpt1:)",
                           "                278 (lpt2:)",
                           "                3BC (lpt3:)",
                           "MCU type      : 1051",
                           "                2051",
                           "                4051",
                           "                AUTO",
                           "Protection    : No protection",
                           "                Write protection",
                           "                Read/write protection"};
  for (int i = 0; i < 10; ++i) e.Text(3, 14 + i, options[i], a(0xF8, 0x70));
  // Option i stands on row 14 + i, so these rows mark entries 0, 4 and 7: port 378, chip 2051 and
  // no protection. Column 18 is the blank just before the choice.
  for (int row : {14, 18, 21}) e.Text(18, row, "√", a(0xF8, 0x70));
  // Status line.
  e.Fill(1, 25, 80, 25, ' ', a(0xF8, 0x70));
  e.Text(1, 25, " F1∙Help  │ F10∙Setup │ Alt+X∙Exits │ Alt+S∙Programming sequence setup",
         a(0xF8, 0x70));
  return e;
}

}  // namespace vemko::test
