// The message box and the help viewer as a terminal shows them: `vemko --port=sim` in a
// pseudo-terminal, F9 without protection opening a message box, F1 (and its Alt+1 fallback)
// opening the help page of the moment, each window putting the screen back as it closes, and
// the file name typed for F2 on the status line.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "pty_session.h"
#include "run_program.h"

namespace vemko::test {
namespace {

constexpr const char* kF1 = "\x1bOP";
constexpr const char* kF9 = "\x1b[20~";
constexpr const char* kAlt1 =
    "\x1b"
    "1";
constexpr const char* kDown = "\x1b[B";
constexpr const char* kEsc = "\x1b";
constexpr const char* kF2 = "\x1bOQ";

const std::string kKeyLine = " \u2191\u2193 \u2219 Move text \u2502Esc \u2219 Back to program ";
// Colours of the 16-colour palette: bright white on blue, on red and on cyan.
const CellColors kBoxColors{15, 4}, kHelpBarColors{15, 1}, kHelpTextColors{15, 6};

class DialogsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s.WaitForText(1, "Vemko V2.5")) << s.ScreenText();
    ASSERT_TRUE(s.WaitForText(25, "Alt+X")) << s.ScreenText();
    ASSERT_TRUE(s.WaitInputRead());
    main = s.ScreenText();
  }
  // Sends keys and waits until the program has read them and the screen shows what is expected.
  void Press(const char* keys, const std::function<bool()>& shown) {
    s.Send(keys);
    ASSERT_TRUE(s.WaitInputRead());
    ASSERT_TRUE(s.WaitFor(shown)) << s.ScreenText();
  }
  bool ScreenIs(const std::string& screen) { return s.ScreenText() == screen; }
  // Screen columns from..to of a row, as UTF-8.
  std::string Cells(int row, int from, int to) const {
    std::string text;
    for (int c = from; c <= to; ++c) text += s.CellText(c, row);
    return text;
  }
  // A row of the main screen as it stood before any window opened.
  std::string MainRow(int row) const {
    size_t at = 0;
    for (int r = 1; r < row; ++r) at = main.find('\n', at) + 1;
    return main.substr(at, main.find('\n', at) - at);
  }
  // The help viewer fully drawn (its key line comes last), showing text on the given row.
  std::function<bool()> HelpShows(int row, const std::string& text) {
    return [this, row, text] {
      return Cells(18, 10, 48) == kKeyLine && s.RowText(row).find(text) != std::string::npos;
    };
  }
  // The viewer's frame: title, key line with the arrows as glyphs, and their colours.
  void ExpectHelpViewer() {
    EXPECT_EQ(Cells(5, 10, 26), " Program help... ");
    EXPECT_EQ(s.CellText(11, 18), "\u2191");
    EXPECT_EQ(s.CellText(12, 18), "\u2193");
    EXPECT_EQ(s.Colors(10, 5), kHelpBarColors);
    EXPECT_EQ(s.Colors(60, 18), kHelpBarColors);
    EXPECT_EQ(s.Colors(10, 6), kHelpTextColors);
    EXPECT_EQ(s.Colors(60, 17), kHelpTextColors);
  }

  ProgramDir d;
  PtySession s{d, {"--port=sim"}};
  std::string main;
};

TEST_F(DialogsE2E, MessageBoxWithHelpOverItThenBackToTheMainScreen) {
  // "No protection enabled", 21 characters: the box spans columns 25 to 55 of rows 11 to 13.
  Press(kF9, [&] {
    return Cells(13, 55, 55) == "\u2219" && Cells(12, 25, 55) == "     No protection enabled     ";
  });
  for (int row : {11, 13}) {
    EXPECT_EQ(s.CellText(25, row), "\u2219");
    EXPECT_EQ(s.CellText(55, row), "\u2219");
    EXPECT_EQ(s.CellText(40, row), " ");
  }
  EXPECT_EQ(s.Colors(25, 11), kBoxColors);
  EXPECT_EQ(s.Colors(55, 13), kBoxColors);
  EXPECT_EQ(s.RowText(10), MainRow(10)) << "the row above the box is untouched";
  std::string box = s.ScreenText();

  // F1 by its Alt+1 fallback: the page about the missing protection.
  Press(kAlt1, HelpShows(6, "NO PROTECTION ENABLED"));
  ExpectHelpViewer();
  // Keys other than Esc leave the viewer as it is.
  s.Send("x\r");
  ASSERT_TRUE(s.WaitInputRead());
  EXPECT_NE(s.RowText(6).find("NO PROTECTION ENABLED"), std::string::npos) << s.ScreenText();
  Press(kEsc, [&] { return ScreenIs(box); });

  // Any key with a character closes the box; the main screen is as it was.
  Press("x", [&] { return ScreenIs(main); });
}

TEST_F(DialogsE2E, HelpOnTheMainScreenScrollsAndClosesWithEsc) {
  Press(kF1, HelpShows(6, "MAIN SCREEN"));
  ExpectHelpViewer();
  EXPECT_NE(s.RowText(8).find("F1   This help."), std::string::npos) << s.ScreenText();
  // The page is longer than the window: Down moves it up a line at a time.
  Press(kDown, HelpShows(17, "      protection."));
  EXPECT_NE(s.RowText(7).find("F1   This help."), std::string::npos) << s.ScreenText();
  Press(kDown, HelpShows(16, "      protection."));
  EXPECT_NE(s.RowText(6).find("F1   This help."), std::string::npos) << s.ScreenText();
  EXPECT_EQ(s.RowText(4), MainRow(4));
  EXPECT_EQ(s.RowText(19), MainRow(19));
  Press(kEsc, [&] { return ScreenIs(main); });
}

TEST_F(DialogsE2E, SaveTakesTheNameTypedOnTheStatusLine) {
  Press(kF2, [&] { return Cells(25, 13, 23) == "File name :" && s.CursorVisible(); });
  Press("blink", [&] { return Cells(25, 32, 36) == "blink" && s.CursorCol() == 37; });
  EXPECT_EQ(s.CursorRow(), 25);
  // The name is written when Enter ends the editing; then the status line comes back.
  Press("\r", [&] { return s.RowText(25) == MainRow(25) && !s.CursorVisible(); });
  EXPECT_EQ(d.Read("blink.BIN"), std::string(2048, '\0'));
}

}  // namespace
}  // namespace vemko::test
