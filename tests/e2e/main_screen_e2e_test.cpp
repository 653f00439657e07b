// The main screen of the built program in a pseudo-terminal, on the simulated board: every cell
// of it through the terminal, each dialog opened and closed, identification, leaving, and the
// settings file that leaving writes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "main_screen_expected.h"
#include "platform/cp437.h"
#include "pty_session.h"
#include "run_program.h"

namespace vemko::test {
namespace {

// How a 16-colour terminal shows the attributes the main screen uses: CGA colours in ANSI
// order, bit 3 a bright foreground, bit 7 a bright background.
CellColors Shown(uint8_t attr) {
  switch (attr) {
    case 0x80:
      return {0, 8};
    case 0xF0:
      return {0, 15};
    case 0xF8:
      return {8, 15};
    case 0xF3:
      return {6, 15};
    case 0x4F:
      return {15, 1};
    case 0x8F:
      return {15, 8};
    case 0x70:
      return {0, 7};
    case 0x07:
      return {7, 0};
    default:
      ADD_FAILURE() << "no colours written down for attribute " << int(attr);
      return {};
  }
}

// The cells in which the terminal differs from want (at most ten), empty when it shows want.
std::string TerminalDiff(const PtySession& s, const ScreenGrid& want) {
  std::ostringstream out;
  int total = 0;
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenCols; ++c) {
      const Cell& w = want.At(c - 1, r - 1);
      std::string text = s.CellText(c, r);
      CellColors colors = s.Colors(c, r);
      if (text == Cp437ToUtf8(w.ch) && colors == Shown(w.attr)) continue;
      if (++total <= 10)
        out << "(" << c << "," << r << "): got '" << text << "' " << ToString(colors) << ", want '"
            << Cp437ToUtf8(w.ch) << "' " << ToString(Shown(w.attr)) << "\n";
    }
  if (total > 10) out << "... " << total << " cells differ\n";
  return out.str();
}

// Waits until the terminal shows want; the difference that is left otherwise.
std::string WaitForScreen(PtySession& s, const ScreenGrid& want) {
  s.WaitFor([&] { return TerminalDiff(s, want).empty(); });
  return TerminalDiff(s, want);
}

const std::string kSimPort = "simulated board, AT89C2051";

// Key sequences of an xterm.
const std::string kF3 = "\033OR", kF8 = "\033[19~", kF10 = "\033[21~", kDown = "\033[B";
const std::string kAlt1 = "\0331", kAltC = "\033c", kAltS = "\033s", kAltX = "\033x";
const std::string kEsc = "\033";

TEST(MainScreenE2E, DrawnInColourAndMonochrome) {
  struct Case {
    std::vector<std::string> args;
    bool colour;
  };
  for (const Case& c : {Case{{"--port=sim"}, true}, Case{{"--port=sim", "-M"}, false}}) {
    SCOPED_TRACE(c.colour ? "colour" : "monochrome");
    ProgramDir d;
    PtySession s(d, c.args);
    EXPECT_EQ(WaitForScreen(s, DrawnMainScreen(c.colour, kSimPort).grid), "") << s.ScreenText();
  }
}

TEST(MainScreenE2E, DialogsIdentificationAndLeaving) {
  ProgramDir d;
  std::string settings = d.Read("vemko.cfg");
  ASSERT_EQ(settings.size(), 15u);
  d.Write("a.bin", "\x11\x22");
  PtySession s(d, {"--port=sim", "--sim-chip=4051"});
  ExpectedScreen main = DrawnMainScreen(true, "simulated board, AT89C4051");
  ASSERT_EQ(WaitForScreen(s, main.grid), "") << s.ScreenText();
  // After a key the status line is drawn in 0xF0.
  for (int c = 1; c <= 80; ++c) main.grid.At(c - 1, 24).attr = 0xF0;
  s.Send("x");
  ASSERT_EQ(WaitForScreen(s, main.grid), "");

  // Options: the highlight starts on 378; Read/write protection taken, Esc keeps it.
  s.Send(kF10);
  ASSERT_TRUE(s.WaitFor([&] { return s.Colors(19, 14) == Shown(0x8F); })) << s.ScreenText();
  EXPECT_EQ(s.CellText(19, 14) + s.CellText(20, 14) + s.CellText(21, 14), "378");
  for (int i = 0; i < 9; ++i) s.Send(kDown);
  ASSERT_TRUE(s.WaitFor([&] { return s.Colors(19, 23) == Shown(0x8F); })) << s.ScreenText();
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText(23, "√Read/write protection")) << s.ScreenText();
  s.Send(kEsc);
  main.Text(18, 21, " ", 0xF8).Text(18, 23, "√", 0xF8);
  // The highlight went over the protection texts, blanks and all, in their attribute.
  main.Text(19, 21, "No protection        ", 0xF8).Text(19, 22, "Write protection     ", 0xF8);
  EXPECT_EQ(WaitForScreen(s, main.grid), "") << s.ScreenText();

  // Sequence setup: the lock ticked, the cells under the window back after Esc.
  s.Send(kAltS);
  ASSERT_TRUE(s.WaitForText(7, " Programming sequence setup")) << s.ScreenText();
  ASSERT_TRUE(s.WaitForText(12, "( ) Lock EEprom")) << s.ScreenText();
  for (int i = 0; i < 4; ++i) s.Send(kDown);
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText(12, "(√) Lock EEprom")) << s.ScreenText();
  s.Send(kEsc);
  EXPECT_EQ(WaitForScreen(s, main.grid), "") << s.ScreenText();

  // Identification finds the 4051: the chip-size mark moves from 2051 to 4051.
  s.Send(kF8);
  main.Text(18, 18, " ", 0xF8).Text(18, 19, "√", 0xF8);
  main.Text(26, 3, " MCU memory contents (4.0KB)", 0x4F);
  EXPECT_EQ(WaitForScreen(s, main.grid), "") << s.ScreenText();

  // The file dialog: left with Esc, which says so; then picking a.bin loads it.
  s.Send(kF3);
  ASSERT_TRUE(s.WaitForText(7, "Load file...")) << s.ScreenText();
  ASSERT_TRUE(s.WaitForText(9, " a       .bin")) << s.ScreenText();
  s.Send(kEsc);
  ASSERT_TRUE(s.WaitForScreenText(" Operation interrupted ")) << s.ScreenText();
  s.Send(" ");
  EXPECT_EQ(WaitForScreen(s, main.grid), "") << s.ScreenText();
  s.Send(kF3);
  ASSERT_TRUE(s.WaitForText(7, "Load file..."));
  s.Send(kDown + "\r");
  ASSERT_TRUE(s.WaitForText(4, " 0000 11 22 00 ")) << s.ScreenText();
  EXPECT_NE(s.RowText(3).find(" File contents a.bin"), std::string::npos) << s.ScreenText();

  // Help through the Alt+1 stand-in for F1.
  s.Send(kAlt1);
  ASSERT_TRUE(s.WaitForScreenText("MAIN SCREEN")) << s.ScreenText();
  s.Send(kEsc);
  ASSERT_TRUE(s.WaitFor([&] { return s.ScreenText().find("MAIN SCREEN") == std::string::npos; }));

  // Monochrome, then leave: N keeps the program, Y ends it.
  s.Send(kAltC);
  ASSERT_TRUE(s.WaitFor([&] { return s.CellText(1, 2) == "▒"; })) << s.ScreenText();
  s.Send(kAltX);
  ASSERT_TRUE(s.WaitForScreenText("Leave program [Y/N] ?")) << s.ScreenText();
  s.Send("n");
  ASSERT_TRUE(s.WaitFor([&] { return s.ScreenText().find("Leave program") == std::string::npos; }));
  s.Send(kAltX);
  ASSERT_TRUE(s.WaitForScreenText("Leave program [Y/N] ?")) << s.ScreenText();
  s.Send("Y");
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_FALSE(s.AltScreen());

  std::string want = settings;
  want[0] = 0x00;  // chip size 4096, low byte first
  want[1] = 0x10;
  want[2] = 0;   // monochrome
  want[3] = 2;   // read/write protection
  want[11] = 1;  // the sequence locks
  EXPECT_EQ(d.Read("vemko.cfg"), want);
}

}  // namespace
}  // namespace vemko::test
