/*
 * Checks the small text builders and the progress bar, both as cells on the full screen and as
 * characters in a console line. The full-screen tests translate the bar's cells into a string of D
 * for done and r for rest, and compare it with one built from the expected count. Screen and
 * console state carries over between calls, so the looping tests reset it for each case.
 */
#include "ui/text.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/console.h"
#include "platform/presenter.h"
#include "platform/screen.h"
#include "ui/progress_bar.h"

namespace vemko::test {
namespace {

TEST(TextBuildersTest, SpacesRepeatAndHex) {
  EXPECT_EQ(Spaces(0), "");
  EXPECT_EQ(Spaces(3), "   ");
  EXPECT_EQ(Spaces(255).size(), 255u);
  EXPECT_EQ(RepeatChar(0, '*'), "");
  EXPECT_EQ(RepeatChar(4, '*'), "****");
  EXPECT_EQ(HexByte(0), "00");
  EXPECT_EQ(HexByte(10), "0A");
  EXPECT_EQ(HexByte(0x3C), "3C");
  EXPECT_EQ(HexByte(255), "FF");
}

class ProgressBarTest : public VemkoTest {
 protected:
  // The bar's cells in the full-screen face, as done and rest marks.
  std::string FullScreenBar(int16_t done, int16_t total) {
    SetConsoleMode(ConsoleMode::Grid);
    ProgressBar(45, 25, 30, done, total, '\xB0', '\xB2', 0x70);
    std::string s;
    // Thirty cells from column 45 end at 74. A cell with neither mark becomes '?', which can't
    // match a string from Bar.
    for (int c = 45; c <= 74; ++c) {
      EXPECT_EQ(At(c, 25).attr, 0x70);
      s += At(c, 25).ch == 0xB0 ? 'D' : At(c, 25).ch == 0xB2 ? 'r' : '?';
    }
    // The neighbours on both sides must still be blank, which is why callers reset the screen
    // before each bar.
    EXPECT_EQ(At(44, 25).ch, ' ');
    EXPECT_EQ(At(75, 25).ch, ' ');
    return s;
  }
  static std::string Bar(int doneCells) {
    return std::string(doneCells, 'D') + std::string(30 - doneCells, 'r');
  }
};

TEST_F(ProgressBarTest, RoundsHalvesAwayFromZero) {
  // 5 of 12 gives 12.5 cells and must become 13; rounding halves to the even number would give 12.
  // The 7.5 case can't tell the two rules apart.
  struct Case {
    int16_t done, total;
    int doneCells;
  } cases[] = {
      {0, 1024, 0},     {1024, 1024, 30}, {1, 4, 8},      // 7.5 -> 8
      {1023, 1024, 30},                                   // 29.97 -> 30
      {5, 12, 13},                                        // 12.5 -> 13
      {1, 3, 10},       {2047, 2048, 30}, {16, 1024, 0},  // 0.47 -> 0
  };
  for (const Case& c : cases) {
    ResetScreen();
    EXPECT_EQ(FullScreenBar(c.done, c.total), Bar(c.doneCells)) << c.done << "/" << c.total;
  }
}

TEST_F(ProgressBarTest, CountsOutsideTheRangeStayInsideTheBar) {
  // A total of zero or less gives a full bar whatever the count. With a positive total, a negative
  // count gives an empty bar and a count above the total a full one.
  struct Case {
    int16_t done, total;
    int doneCells;
  } cases[] = {{5, 0, 30}, {0, 0, 30}, {3, -4, 30}, {-7, 100, 0}, {500, 100, 30}, {-32768, 1, 0}};
  for (const Case& c : cases) {
    ResetScreen();
    EXPECT_EQ(FullScreenBar(c.done, c.total), Bar(c.doneCells)) << c.done << "/" << c.total;
  }
}

TEST_F(ProgressBarTest, LeavesCursorAfterBarAndAttributeSet) {
  SetConsoleMode(ConsoleMode::Grid);
  ProgressBar(45, 25, 30, 2, 4, '\xB0', '\xB2', 0x70);
  EXPECT_EQ(TextAttribute, 0x70);
  EXPECT_EQ(CursorColumn(), 75);
  EXPECT_EQ(CursorRow(), 25);
  ProgressBar(10, 3, 15, 2, 4, '*', '\xFA', 0x07);
  EXPECT_EQ(CursorColumn(), 25);
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_EQ(TextAttribute, 0x07);
}

TEST_F(ProgressBarTest, LetsTheTerminalFollowAfterEveryDraw) {
  // Counts the two kinds of present call apart, so that a forced one is not mistaken for one made
  // when due.
  struct CountingPresenter : Presenter {
    int due = 0, now = 0;
    void Present() override { ++now; }
    void PresentIfDue() override { ++due; }
    void ShowCursorAt(int, int) override {}
    void Restore() override {}
  } presenter;
  SetPresenter(&presenter);
  SetConsoleMode(ConsoleMode::Grid);
  // Once the percentage is drawn too, never between bar and percentage.
  State.Interactive = 1;
  for (uint32_t i = 0; i < 3; ++i) ShowProgress(i, 1024, 3);
  SetPresenter(nullptr);
  EXPECT_EQ(presenter.due, 3);
  EXPECT_EQ(presenter.now, 0);
}

TEST_F(ProgressBarTest, BatchFaceRedrawsWithinTheConsoleLine) {
  struct Case {
    int16_t last;
    const char* line;
  } cases[] = {{1, "Verify MCU  ****···········  25%"}, {4, "Verify MCU  *************** 100%"}};
  for (const Case& c : cases) {
    out.text.clear();
    ResetConsole();
    WriteText("Verify MCU  ");
    int x = CursorColumn();
    // Each pass starts again at column x, so the bar and percentage overwrite the previous ones
    // and only the last state may remain. With i at 1, 15 * 1 / 4 = 3.75 rounds to 4 stars.
    for (int16_t i = 0; i <= c.last; ++i) {
      ProgressBar(static_cast<uint8_t>(x), 25, 15, i, 4, '*', '\xFA', 0x07);
      WriteReal(i * 25.0, 4, 0);
      WriteText("%");
    }
    // No line end has been written, so the pending line is flushed before the comparison.
    FlushStreamConsole();
    EXPECT_EQ(out.text, c.line);
  }
}

}  // namespace
}  // namespace vemko::test
