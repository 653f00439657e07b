/*
 * Drives the console through its writing, cursor and clearing calls and reads the outcome back: on
 * the grid from cells, rows and the cursor, on the stream from the text gathered in out.text.
 * Window, cursor, colour and mode are shared state, so a test sets what it needs before it writes.
 * Windows are given in screen coordinates, while the cursor counts from 1 inside the window.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/cp437.h"

namespace vemko::test {
namespace {

class GridConsoleTest : public VemkoTest {
 protected:
  void SetUp() override {
    VemkoTest::SetUp();
    SetConsoleMode(ConsoleMode::Grid);
  }
};

TEST_F(GridConsoleTest, WritesInAttributeAndWrapsInsideWindow) {
  SetWindow(10, 5, 14, 6);  // 5 x 2
  TextAttribute = 0x1F;
  WriteText("abcdefg");
  EXPECT_EQ(At(10, 5).ch, 'a');
  EXPECT_EQ(At(14, 5).ch, 'e');
  EXPECT_EQ(At(10, 6).ch, 'f');
  EXPECT_EQ(At(11, 6).attr, 0x1F);
  // The cursor is relative to the window: "fg" fills screen columns 10 and 11, so the next cell is
  // screen column 12, window column 3.
  EXPECT_EQ(CursorColumn(), 3);
  EXPECT_EQ(CursorRow(), 2);
  EXPECT_EQ(At(15, 5).ch, ' ');  // nothing outside the window
}

TEST_F(GridConsoleTest, ScrollsWindowUpPastLastRow) {
  SetWindow(1, 1, 3, 2);
  // The third letter fills the row and the cursor wraps at once, so "def" starts on row 2 without
  // a line break.
  WriteText("abc");
  WriteText("def");  // fills row 2, wraps: window scrolls
  EXPECT_EQ(Row(1).substr(0, 3), "def");
  EXPECT_EQ(Row(2).substr(0, 3), "   ");
  EXPECT_EQ(CursorRow(), 2);
  EXPECT_EQ(CursorColumn(), 1);
}

TEST_F(GridConsoleTest, ControlCodesActAndOthersAreDrawn) {
  WriteText("ab");
  WriteChar(8);
  WriteChar('X');
  EXPECT_EQ(Row(1).substr(0, 2), "aX");
  WriteChar(13);
  EXPECT_EQ(CursorColumn(), 1);
  WriteChar(10);
  EXPECT_EQ(CursorRow(), 2);
  WriteChar(7);  // a beep draws nothing
  EXPECT_EQ(At(1, 2).ch, ' ');
  WriteChar(24);
  WriteChar(25);
  EXPECT_EQ(At(1, 2).ch, 24);
  EXPECT_EQ(At(2, 2).ch, 25);
  MoveCursor(1, 2);
  WriteChar(8);  // not past the left edge
  EXPECT_EQ(CursorColumn(), 1);
}

TEST_F(GridConsoleTest, SetWindowIgnoresInvalidRectangles) {
  SetWindow(5, 5, 10, 10);
  // Reversed columns, a zero edge, then one past 80 columns and 25 rows. The first window must
  // stand; CurrentWindow counts from 0, so 5 reads as 4.
  for (auto r : {std::array{10, 5, 5, 10}, std::array{0, 1, 10, 10}, std::array{1, 0, 10, 10},
                 std::array{1, 1, 81, 25}, std::array{1, 1, 80, 26}}) {
    SetWindow(r[0], r[1], r[2], r[3]);
    EXPECT_EQ(CurrentWindow().left, 4);
    EXPECT_EQ(CurrentWindow().bottom, 9);
  }
}

TEST_F(GridConsoleTest, MoveCursorOutsideWindowIgnoredAndClears) {
  SetWindow(2, 2, 5, 3);
  MoveCursor(3, 2);
  // The window is four columns wide, so column 5 is refused although screen column 5 belongs to
  // it.
  MoveCursor(5, 1);
  EXPECT_EQ(CursorColumn(), 3);
  TextAttribute = 0x70;
  ClearWindow();
  EXPECT_EQ(At(2, 2).attr, 0x70);
  EXPECT_EQ(At(5, 3).attr, 0x70);
  EXPECT_EQ(At(6, 3).attr, 0x07);
  // Column 2, row 1 of the window is screen cell (3, 2), where the clearing starts; (2, 2) keeps
  // its colour.
  MoveCursor(2, 1);
  TextAttribute = 0x4F;
  ClearToLineEnd();
  EXPECT_EQ(At(2, 2).attr, 0x70);
  EXPECT_EQ(At(3, 2).attr, 0x4F);
  EXPECT_EQ(At(5, 2).attr, 0x4F);
  EXPECT_EQ(At(6, 2).attr, 0x07);
}

TEST(FormatReal, RoundsHalvesUpward) {
  // 0.25 is an exact binary tie and must give 0.3, where rounding to even gives 0.2. The width is
  // a minimum: 12.4999 in width 1 still prints "12".
  struct Case {
    double v;
    int w, d;
    const char* want;
  } cases[] = {{12.5, 3, 0, " 13"}, {0.25, 3, 1, "0.3"},  {100, 4, 0, " 100"},
               {0, 4, 0, "   0"},   {1.999, 3, 1, "2.0"}, {0.09765625, 3, 1, "0.1"},
               {4.0, 3, 1, "4.0"},  {50, 3, 0, " 50"},    {12.4999, 1, 0, "12"}};
  for (const Case& c : cases) EXPECT_EQ(FormatReal(c.v, c.w, c.d), c.want) << c.v;
}

TEST_F(VemkoTest, StreamConsoleEmitsRowsAndOverwritesWithinRow) {
  WriteText("Blank check ");
  int bar = CursorColumn();
  WriteText("***");
  // A row is held until it ends, so going back still changes what is emitted: "ab" replaces two
  // stars and the third stays.
  MoveCursor(bar, CursorRow());
  WriteText("ab");
  NewLine();
  WriteText("open");
  EXPECT_EQ(out.text, "Blank check ab*\n");
  FlushStreamConsole();
  EXPECT_EQ(out.text, "Blank check ab*\nopen");
}

TEST_F(VemkoTest, StreamConsoleWritesCp437AsUtf8) {
  WriteText(Cp("*··√"));
  NewLine();
  EXPECT_EQ(out.text, "*··√\n");
}

TEST(Cp437, TableRoundTripsAndGlyphsForControls) {
  for (int b = 1; b < 256; ++b) {
    if (b == 0x20) continue;
    EXPECT_EQ(UnicodeToCp437(kCp437ToUnicode[b]), b) << b;
  }
  EXPECT_EQ(Cp437ToUtf8(0x18), "↑");
  EXPECT_EQ(Cp437ToUtf8(0x19), "↓");
  EXPECT_EQ(Cp437ToUtf8(0x00), " ");
  EXPECT_EQ(Cp("∙│√■░▓▒─µ·"), "\xF9\xB3\xFB\xFE\xB0\xB2\xB1\xC4\xE6\xFA");
}

// A name from outside by its characters: the code page's glyph or "?" on the grid, the same
// UTF-8 on the stream; an invalid byte is "?" on both.
TEST_F(VemkoTest, NamesAreWrittenByTheirCharacters) {
  struct Case {
    const char* name;
    const char* grid;
    const char* stream;
  } cases[] = {
      {"é€.bin", "é?.bin", "é€.bin"},
      {"ü.bin", "ü.bin", "ü.bin"},
      {"ñ£Ωß", "ñ£Ωß", "ñ£Ωß"},
      {"a\xFF\xC3.bin", "a??.bin", "a??.bin"},
      {"☺x", "?x", "☺x"},  // a glyph of the control range is no control in a name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetConsoleMode(ConsoleMode::Grid);
    ResetScreen();
    WriteName(c.name);
    EXPECT_EQ(Row(1).substr(0, std::string(c.grid).size()), c.grid);
    SetConsoleMode(ConsoleMode::Stream);
    out.text.clear();
    WriteName(c.name);
    NewLine();
    EXPECT_EQ(out.text, std::string(c.stream) + "\n");
  }
}

}  // namespace
}  // namespace vemko::test
