/*
 * Checks the calls that measure, save, fill and restore the cells of the current window. They take
 * no coordinates and act on the window set last, so a buffer has to be restored under the same
 * window it was saved from. Window coordinates count from 1 and include both corners, while the
 * grid counts from 0.
 */
#include "ui/regions.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "fixture.h"
#include "platform/console.h"
#include "platform/screen.h"

namespace vemko::test {
namespace {

class RegionsTest : public VemkoTest {
 protected:
  void SetUp() override {
    VemkoTest::SetUp();
    SetConsoleMode(ConsoleMode::Grid);
    // Every cell different, so that a shifted or transposed copy shows.
    FillScreen([](int c, int r) {
      // Characters alone repeat: column 3 of row 0 and column 0 of row 1 both get 3. Their
      // attributes are 3 and 7, though, and the pair is unique.
      return Cell{static_cast<uint8_t>(c + r * 3), static_cast<uint8_t>(r * 7 + c)};
    });
  }
};

TEST_F(RegionsTest, BufferSizeIsTwoBytesPerCell) {
  struct Case {
    int left, top, right, bottom;
    uint16_t size;
  } cases[] = {{5, 5, 5, 5, 2}, {1, 1, 80, 25, 4000}, {10, 5, 60, 18, 51 * 14 * 2}};
  for (const Case& c : cases) {
    SetWindow(c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(WindowBufferSize(), c.size) << c.left << "," << c.top;
  }
}

TEST_F(RegionsTest, SaveLaysOutCellWordsTopRowFirst) {
  SetWindow(3, 2, 4, 3);  // 0-based columns 2..3, rows 1..2
  std::vector<uint8_t> buf(WindowBufferSize());
  SaveWindow(buf.data());
  std::vector<uint8_t> expected;
  for (int r = 1; r <= 2; ++r)
    for (int c = 2; c <= 3; ++c) {
      expected.push_back(Screen().At(c, r).ch);
      expected.push_back(Screen().At(c, r).attr);
    }
  EXPECT_EQ(buf, expected);
}

TEST_F(RegionsTest, FillTouchesOnlyTheWindowAndNotTheCursorOrAttribute) {
  ScreenGrid before = Screen();
  SetWindow(10, 5, 12, 6);
  MoveCursor(2, 2);
  // Differs from the fill's 0x4F, so a fill that went through the shared attribute would show.
  TextAttribute = 0x07;
  FillWindow(0xB0, 0x4F);
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenCols; ++c) {
      bool inside = c >= 9 && c <= 11 && r >= 4 && r <= 5;
      Cell expected = inside ? Cell{0xB0, 0x4F} : before.At(c, r);
      EXPECT_EQ(Screen().At(c, r), expected) << c << "," << r;
    }
  EXPECT_EQ(CursorColumn(), 2);
  EXPECT_EQ(CursorRow(), 2);
  EXPECT_EQ(TextAttribute, 0x07);
}

TEST_F(RegionsTest, SaveDrawOverRestoreGivesTheScreenBack) {
  ScreenGrid before = Screen();
  for (auto [l, t, r, b] :
       {std::array{1, 1, 80, 25}, std::array{28, 11, 52, 13}, std::array{80, 25, 80, 25}}) {
    SetWindow(l, t, r, b);
    std::vector<uint8_t> buf(WindowBufferSize());
    SaveWindow(buf.data());
    FillWindow('#', 0x1F);
    TextAttribute = 0x70;
    ClearWindow();
    WriteText("drawn over");
    // Set again because RestoreWindow writes to the current window. The drawing above must also
    // have stayed inside it, even when it is a single cell, as nothing outside is restored.
    SetWindow(l, t, r, b);
    RestoreWindow(buf.data());
    for (int row = 0; row < kScreenRows; ++row)
      for (int col = 0; col < kScreenCols; ++col)
        ASSERT_EQ(Screen().At(col, row), before.At(col, row)) << col << "," << row;
  }
}

}  // namespace
}  // namespace vemko::test
