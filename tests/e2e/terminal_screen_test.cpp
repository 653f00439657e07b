// The full-screen face's terminal, through `vemko --test-screen` in a pseudo-terminal: every
// character and attribute cell by cell at each colour depth, control bytes drawn as glyphs,
// changed cells only, resize and the too-small notice, and the ways the program ends.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "platform/cp437.h"
#include "pty_session.h"
#include "run_program.h"

namespace vemko::test {
namespace {

// Rows and columns count from 1, as the terminal's own do. Both tables hold 256 values, 32 to a
// row, so the characters fill rows 3 to 10 and the attributes rows 12 to 19.
constexpr int kCharRow = 3, kAttrRow = 12, kTableCol = 5, kKeyRow = 21, kTextRow = 22;

// CGA colour number to ANSI colour number, written out rather than computed.
constexpr int kAnsiOfCga[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Each value takes two columns. Character 0x41 (65) is at column 5 + 2 * (65 % 32) = 7 and row 3 +
// 65 / 32 = 5. The attribute table uses the same columns.
int CharCol(int v) {
  return kTableCol + 2 * (v % 32);
}
int CharRow(int v) {
  return kCharRow + v / 32;
}
// Attribute 0x41 is at row 12 + 2 = 14, its two hex digits in columns 7 and 8.
int AttrRow(int v) {
  return kAttrRow + v / 32;
}

// Two upper-case digits of the low byte, as the attribute table shows them: 10 gives "0A".
std::string Hex(int v) {
  static const char digits[] = "0123456789ABCDEF";
  return {digits[(v >> 4) & 15], digits[v & 15]};
}

// The test screen is drawn top to bottom; its last row marks it complete.
void WaitForTestScreen(PtySession& s) {
  // A fatal failure here leaves only this helper; the calling test goes on with its own checks.
  ASSERT_TRUE(s.WaitForText(25, "Ctrl+T: text cursor")) << s.ScreenText();
}

// Bits 0-2 of an attribute are the foreground and bits 4-6 the background; bits 3 and 7 brighten
// them by adding 8. Attribute 0x9E expects foreground 3 + 8 = 11 on background 4 + 8 = 12, with
// neither flag set.
CellColors Sixteen(int a) {
  return {kAnsiOfCga[a & 7] + (a & 8), kAnsiOfCga[(a >> 4) & 7] + ((a & 0x80) ? 8 : 0), false,
          false};
}
// With eight colours a bright foreground becomes bold and bit 7 has no effect: 0x1E and 0x9E both
// expect 3 on 4, bold.
CellColors Eight(int a) {
  return {kAnsiOfCga[a & 7], kAnsiOfCga[(a >> 4) & 7], (a & 8) != 0, false};
}
// No colours at all (-1). Only brightness and a background of 7 can be told apart: 0x0F sets the
// first flag, 0x70 the second, and 0x01 looks the same as 0x07.
CellColors Mono(int a) {
  return {-1, -1, (a & 8) != 0, ((a >> 4) & 7) == 7};
}

// The expected text comes from the conversion functions in cp437.h, so this checks the drawing and
// not the table behind it. A wrong cell does not stop the loop, so one run reports them all.
void ExpectAllCharacters(PtySession& s, bool utf8) {
  for (int v = 0; v < 256; ++v) {
    std::string want = utf8 ? Cp437ToUtf8(static_cast<uint8_t>(v))
                            : std::string(1, Cp437ToAscii(static_cast<uint8_t>(v)));
    EXPECT_EQ(s.CellText(CharCol(v), CharRow(v)), want) << "character " << v;
  }
}

// The caller picks the mapping for the terminal's colour depth. The hex text is compared first,
// which shows that the cells looked at do belong to this attribute; then both cells must have its
// colours.
void ExpectAllAttributes(PtySession& s, CellColors (*expected)(int)) {
  for (int a = 0; a < 256; ++a) {
    int col = CharCol(a), row = AttrRow(a);
    EXPECT_EQ(s.CellText(col, row) + s.CellText(col + 1, row), Hex(a)) << "attribute " << a;
    EXPECT_EQ(s.Colors(col, row), expected(a))
        << "attribute " << Hex(a) << ": " << ToString(s.Colors(col, row));
    EXPECT_EQ(s.Colors(col + 1, row), expected(a)) << "attribute " << Hex(a);
  }
}

TEST(TerminalScreen, CharactersAndAttributesIn256ColourXterm) {
  ProgramDir d;
  PtySession s(d, {"--test-screen"});
  WaitForTestScreen(s);
  EXPECT_TRUE(s.AltScreen());
  EXPECT_FALSE(s.CursorVisible());
  ExpectAllCharacters(s, true);
  // A few glyphs spelled out, so that the table itself is checked too.
  EXPECT_EQ(s.CellText(CharCol(0x00), CharRow(0x00)), " ");
  EXPECT_EQ(s.CellText(CharCol(0x01), CharRow(0x01)), "\u263A");
  EXPECT_EQ(s.CellText(CharCol(0x07), CharRow(0x07)), "\u2022");
  EXPECT_EQ(s.CellText(CharCol(0x18), CharRow(0x18)), "\u2191");
  EXPECT_EQ(s.CellText(CharCol(0x19), CharRow(0x19)), "\u2193");
  EXPECT_EQ(s.CellText(CharCol(0x1B), CharRow(0x1B)), "\u2190");
  EXPECT_EQ(s.CellText(CharCol(0x7F), CharRow(0x7F)), "\u2302");
  EXPECT_EQ(s.CellText(CharCol(0xB3), CharRow(0xB3)), "\u2502");
  EXPECT_EQ(s.CellText(CharCol(0xF9), CharRow(0xF9)), "\u2219");
  // The letter A, for the colours of the character table itself: 7 on 0, not bright.
  EXPECT_EQ(s.Colors(CharCol(0x41), CharRow(0x41)), (CellColors{7, 0, false, false}));
  // Even with 256 colours on offer, the sixteen CGA colours are expected as numbers 0 to 15.
  ExpectAllAttributes(s, Sixteen);
  EXPECT_TRUE(s.WaitForText(23, "16 colours, Unicode glyphs"));
}

TEST(TerminalScreen, AttributesIn16ColourDescription) {
  ProgramDir d;
  // The entry is compiled into the test's own directory, and the returned setting lets the program
  // find it. Capabilities named before use= win over the inherited ones, so this is xterm-256color
  // cut down to 16 colours.
  std::string terminfo =
      CompileTerminfo(d.path(),
                      "xterm-16color|xterm with 16 colours,\n\tcolors#16, pairs#256,\n"
                      "\tuse=xterm-256color,\n");
  PtySession s(d, {"--test-screen"}, PtyOptions().Term("xterm-16color").Env(terminfo));
  WaitForTestScreen(s);
  EXPECT_TRUE(s.WaitForText(23, "16 colours"));
  ExpectAllAttributes(s, Sixteen);
}

TEST(TerminalScreen, AttributesIn8ColourDescriptions) {
  for (const char* term : {"xterm", "linux"}) {
    SCOPED_TRACE(term);
    ProgramDir d;
    PtySession s(d, {"--test-screen"}, PtyOptions().Term(term));
    WaitForTestScreen(s);
    EXPECT_TRUE(s.WaitForText(23, "8 colours, bright foregrounds bold"));
    ExpectAllAttributes(s, Eight);
    // The glyphs depend on the locale and not on the colour depth, so Unicode is still expected
    // here.
    ExpectAllCharacters(s, true);
  }
}

TEST(TerminalScreen, MonochromeImitatedWithoutColours) {
  ProgramDir d;
  PtySession s(d, {"--test-screen"}, PtyOptions().Term("xterm-mono"));
  WaitForTestScreen(s);
  EXPECT_TRUE(s.WaitForText(23, "no colours"));
  ExpectAllAttributes(s, Mono);
}

TEST(TerminalScreen, AsciiStandInsWithoutUtf8) {
  ProgramDir d;
  PtySession s(d, {"--test-screen"}, PtyOptions().Locale("C"));
  WaitForTestScreen(s);
  EXPECT_TRUE(s.WaitForText(23, "ASCII stand-ins"));
  ExpectAllCharacters(s, false);
  // This looks at the bytes sent, not at the cells, so a stray 8-bit byte counts even if it left
  // no trace on the screen.
  for (size_t i = 0; i < s.RawBytes().size(); ++i)
    ASSERT_LT(static_cast<uint8_t>(s.RawBytes()[i]), 0x80) << "byte " << i;
}

TEST(TerminalScreen, ControlBytesOfATextAreDrawnAsGlyphs) {
  ProgramDir d;
  // A file name as a hostile directory could hold it: an escape sequence, a bell, a backspace,
  // a carriage return, a line feed, DEL and the 8-bit CSI.
  std::string name =
      "a\x1b[2Jb\x07\x08\x0d\x0a\x7f\x9b"
      "c";
  // The literal for the name is split before its last letter because c is a hex digit and would be
  // taken into the \x9b escape.
  PtySession s(d, {"--test-screen", name});
  WaitForTestScreen(s);
  // Each byte of the name takes one cell: 6 for the label, 13 for the name and 61 blanks make the
  // row's 80.
  EXPECT_EQ(s.RowText(kTextRow),
            "Text: a\u2190[2Jb\u2022\u25D8\u266A\u25D9\u2302\u00A2c" + std::string(61, ' '));
  EXPECT_EQ(ControlCharacterIn(s.RawBytes()), "");
  // Clearing the screen is a normal thing for curses to send; the b after it ties the search to
  // the name's own bytes.
  EXPECT_EQ(s.RawBytes().find("\x1b[2Jb"), std::string::npos);
}

TEST(TerminalScreen, OneChangedCellWritesAHandfulOfBytes) {
  ProgramDir d;
  PtySession s(d, {"--test-screen"});
  WaitForTestScreen(s);
  s.Send("q");
  ASSERT_TRUE(s.WaitForText(kKeyRow, "Key 1: 113  shift 00")) << s.ScreenText();
  // Taken only once the first key is shown, so that what follows is the work of the second key
  // alone.
  size_t mark = s.RawSize();
  s.Send("q");  // the same key again: only the count's digit changes
  ASSERT_TRUE(s.WaitForText(kKeyRow, "Key 2: 113  shift 00")) << s.ScreenText();
  std::string written = s.RawSince(mark);
  // Room for a cursor movement and the digit, but not for redrawing the row.
  EXPECT_LE(written.size(), 16u) << written;
  EXPECT_NE(written.find('2'), std::string::npos);
  EXPECT_GT(mark, 2000u);  // the first screen was a screenful
}

TEST(TerminalScreen, TooSmallShowsANoticeAndResizeRepaints) {
  ProgramDir d;
  PtySession s(d, {"--test-screen"});
  WaitForTestScreen(s);
  // Kept from before any key is counted, to compare with the repaint later.
  std::string full = s.ScreenText();
  std::string keyRow = s.RowText(kKeyRow);

  s.Resize(70, 20);
  ASSERT_TRUE(s.WaitForText(1, "Vemko needs a terminal of at least 80x25 (this one is 70x20)"))
      << s.ScreenText();
  ASSERT_TRUE(s.WaitForText(3, "Esc, q or Ctrl+C leaves it.")) << s.ScreenText();
  for (int row = 4; row <= 20; ++row) EXPECT_EQ(s.RowText(row), std::string(70, ' ')) << row;
  // A key while the notice shows is not delivered.
  s.Send("x");
  // The x must be read while the notice is up. Left in the terminal's buffer, it could be read
  // after the resize and counted as a key.
  ASSERT_TRUE(s.WaitInputRead());

  s.Resize(80, 25);
  WaitForTestScreen(s);
  // The last row may be back before the others, so this waits for the whole screen. Its result is
  // not needed: the comparison below fails with both texts.
  s.WaitFor([&] { return s.ScreenText() == full; });
  ASSERT_EQ(s.ScreenText(), full);

  // Larger than the grid: the grid stays at the top-left.
  s.Resize(90, 30);
  ASSERT_TRUE(s.WaitFor([&] { return s.RowText(30) == std::string(90, ' '); }));
  WaitForTestScreen(s);
  EXPECT_EQ(s.RowText(kKeyRow), keyRow + std::string(10, ' '));

  s.Send("y");
  // y (121) is key 1, which proves that the x was dropped and not merely delayed.
  EXPECT_TRUE(s.WaitForText(kKeyRow, "Key 1: 121")) << s.ScreenText();
}

TEST(TerminalScreen, CtrlCEndsWith130AndRestoresTheTerminal) {
  ProgramDir d;
  PtySession s(d, {"--test-screen"});
  WaitForTestScreen(s);
  s.Send("\x03");
  // 128 + SIGINT (2).
  EXPECT_EQ(s.WaitExit(), 130);
  EXPECT_FALSE(s.AltScreen());
  EXPECT_TRUE(s.CursorVisible());
}

TEST(TerminalScreen, CursorOnlyWhereItIsPut) {
  ProgramDir d;
  PtySession s(d, {"--test-screen"});
  WaitForTestScreen(s);
  EXPECT_FALSE(s.CursorVisible());
  // Ctrl+T, which switches the text cursor on and, pressed again, off.
  s.Send("\x14");
  ASSERT_TRUE(s.WaitFor([&] { return s.CursorVisible(); })) << s.ScreenText();
  // The first column after the label "Text: ".
  EXPECT_EQ(s.CursorCol(), 7);
  EXPECT_EQ(s.CursorRow(), kTextRow);
  s.Send("\x14");
  ASSERT_TRUE(s.WaitForText(kKeyRow, "Key 2: 20"));
  EXPECT_TRUE(s.WaitFor([&] { return !s.CursorVisible(); }));
}

// Ctrl+C ends work in the middle, not at the next key read after it: work that presents as it
// goes, and a wait that reads no keys and draws nothing.
TEST(TerminalScreen, CtrlCEndsWorkInTheMiddle) {
  // The key that starts the work, the text that shows it running, and the text it would end with.
  struct Case {
    const char* key;
    const char* started;
    const char* finished;
  } cases[] = {{"\x02", "Busy: ", "done"}, {"\x17", "Waiting", "Waited"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.started);
    ProgramDir d;
    PtySession s(d, {"--test-screen"});
    WaitForTestScreen(s);
    s.Send(c.key);
    ASSERT_TRUE(s.WaitForText(24, c.started)) << s.ScreenText();
    s.Send("\x03");
    EXPECT_EQ(s.WaitExit(), 130);
    // The exit code alone would be the same had the work run to its end first; the missing closing
    // text shows that it was cut short.
    EXPECT_EQ(s.RawBytes().find(c.finished), std::string::npos);
    EXPECT_FALSE(s.AltScreen());
  }
}

TEST(TerminalScreen, KeysTypedDuringALongOperationWait) {
  ProgramDir d;
  PtySession s(d, {"--test-screen"});
  WaitForTestScreen(s);
  s.Send("\x02");
  ASSERT_TRUE(s.WaitForText(24, "Busy: ")) << s.ScreenText();
  // Two keys in one go: q, then F1 as an escape sequence.
  s.Send("q\x1bOP");
  ASSERT_TRUE(s.WaitInputRead());
  // The keys have been read from the terminal, yet the row still shows Ctrl+B (2) as the last one.
  // After the work ends, q is counted as key 2 and F1 as key 3.
  EXPECT_TRUE(s.WaitForText(kKeyRow, "Key 1: 2 ")) << s.RowText(kKeyRow);
  EXPECT_TRUE(s.WaitForText(24, "Busy: done")) << s.ScreenText();
  EXPECT_TRUE(s.WaitForText(kKeyRow, "Key 3: 0 59")) << s.RowText(kKeyRow);
}

TEST(TerminalScreen, SignalsEndSafelyAndRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP}) {
    ProgramDir d;
    PtySession s(d, {"--test-screen"});
    WaitForTestScreen(s);
    s.Signal(sig);
    EXPECT_EQ(s.WaitExit(), 128 + sig);
    EXPECT_FALSE(s.AltScreen());
  }
}

TEST(TerminalScreen, EscTwiceLeavesWithZero) {
  ProgramDir d;
  PtySession s(d, {"--test-screen"});
  WaitForTestScreen(s);
  s.Send("\x1b");
  // The first Esc must be counted before the second is sent, so that they are two separate key
  // presses.
  ASSERT_TRUE(s.WaitForText(kKeyRow, "Key 1: 27")) << s.ScreenText();
  s.Send("\x1b");
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_FALSE(s.AltScreen());
}

TEST(TerminalScreen, NoTerminalIsAClearErrorBeforeAnythingIsDrawn) {
  ProgramDir d;
  RunResult r = RunVemko(d.Exe(), {"--test-screen"}, d.path());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("needs a terminal"), std::string::npos) << r.err;

  // A terminal on stdin but not on stdout.
  PtySession s(
      "/bin/sh",
      {"-c", std::string("'").append(d.Exe()).append("' --test-screen >out.txt; echo code=$?")},
      d.path());
  ASSERT_TRUE(s.WaitForScreenText("code=1")) << s.ScreenText();
  // Only standard output is redirected, so the message on standard error still reaches the
  // pseudo-terminal.
  EXPECT_NE(s.ScreenText().find("needs a terminal"), std::string::npos);
  EXPECT_EQ(d.Read("out.txt"), "");

  // Terminal types it cannot draw on.
  struct Case {
    const char* term;
    const char* said;
  } cases[] = {
      {"no-such-terminal", "cannot use the terminal type 'no-such-terminal'"},
      {"x\nvemko: ok", "cannot use the terminal type 'x\\x0Avemko: ok'"},
      {"dumb", "the terminal type 'dumb' cannot place the cursor"},
      {"", "TERM is not set"},
  };
  // The value of TERM is quoted in the message with its line feed written as \x0A, so it cannot
  // start a line of its own that looks like the program's.
  for (const Case& c : cases) {
    PtySession bad(d, {"--test-screen"}, PtyOptions().Term(c.term));
    EXPECT_EQ(bad.WaitExit(), 1) << c.term;
    EXPECT_NE(bad.ScreenText().find(c.said), std::string::npos) << bad.ScreenText();
    EXPECT_FALSE(bad.AltScreen()) << c.term;
  }
}

}  // namespace
}  // namespace vemko::test
