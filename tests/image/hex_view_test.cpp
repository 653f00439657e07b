/*
 * Draws the hex view on the test screen and checks the characters and colours of its panel, which
 * spans columns 26 to 79 and rows 3 to 11: a title row above eight rows of 16 bytes. Each test
 * sets fields of the shared State, calls DrawHexView with the panel's left column, top row and
 * first image offset, and reads the screen back. Screen positions count from 1, but the window's
 * edges count from 0.
 */
#include "image/hex_view.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/screen.h"
#include "state/state.h"
#include "ui/text.h"

namespace vemko::test {
namespace {

// Panel row 1 is the title on screen row 3; panel rows 2 to 9 are the data on screen rows 4 to 11.
class HexViewTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    State.McuSize = 2048;
    // A frame of marks around the panel, to see that nothing outside it is drawn.
    FillScreen([](int, int) { return Cell{'#', 0x1E}; });
  }
  // The panel's rows as text (columns 26 to 79).
  std::string PanelRow(int panelRow) const { return Row(2 + panelRow).substr(25, 54); }
};

TEST_F(HexViewTest, McuTitleAtStartUp) {
  DrawHexView(26, 3, 0);
  EXPECT_EQ(PanelRow(1), " MCU memory contents (2.0KB)" + std::string(26, ' '));
  for (int c = 26; c <= 79; ++c) EXPECT_EQ(At(c, 3).attr, 0x4F) << c;
  // Addresses grow by 16 a row, so panel row 9 starts at 16 * 7 = 0x70.
  for (int r = 2; r <= 9; ++r)
    EXPECT_EQ(PanelRow(r), std::string(" ")
                               .append(HexByte(0))
                               .append(HexByte(static_cast<uint8_t>(16 * (r - 2))))
                               .append(" 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "));
  // The full 80 by 25 window must be back after drawing, or later output would stay confined to
  // the panel.
  const WindowRect w = CurrentWindow();
  EXPECT_EQ(w.left, 0);
  EXPECT_EQ(w.top, 0);
  EXPECT_EQ(w.right, 79);
  EXPECT_EQ(w.bottom, 24);
}

TEST_F(HexViewTest, SizesInTheTitleToOneDecimalHalvesUp) {
  // For example, 256 / 1024 = 0.25 gives 0.3, and 2047 / 1024 = 1.999 gives 2.0.
  const std::pair<int, const char*> cases[] = {{100, "0.1"},  {256, "0.3"},  {1536, "1.5"},
                                               {2047, "2.0"}, {4096, "4.0"}, {0, "0.0"}};
  State.ImageFromFile = 1;
  State.ReadFileName = "a.bin";
  for (const auto& [length, kb] : cases) {
    State.ImageLength = static_cast<uint16_t>(length);
    DrawHexView(26, 3, 0);
    EXPECT_EQ(PanelRow(1).substr(0, 27), std::string(" File contents a.bin(") + kb + "KB)");
  }
  // Without a file the title takes McuSize; ImageLength is still 0 from the last case and must not
  // show.
  State.ImageFromFile = 0;
  for (uint16_t size : {1024, 4096}) {
    State.McuSize = size;
    DrawHexView(26, 3, 0);
    EXPECT_EQ(PanelRow(1).substr(0, 28),
              std::string(" MCU memory contents (") + (size == 1024 ? "1.0" : "4.0") + "KB)");
  }
}

TEST_F(HexViewTest, LastPageOfA4KChipCellByCell) {
  State.McuSize = 4096;
  for (int i = 0; i < kImageSize; ++i) State.Image[i] = static_cast<uint8_t>(i * 3);
  // The last row is all FF so that it can be compared with a literal below.
  for (int i = 0xFF0; i < kImageSize; ++i) State.Image[i] = 0xFF;
  for (bool color : {true, false}) {
    SCOPED_TRACE(color);
    State.ColorDisplay = color;
    // Eight rows of 16 from 0x0F80 end exactly at 0x1000, the end of the image.
    DrawHexView(26, 3, 0x0F80);
    const uint8_t fill = color ? 0xF0 : 0x70, title = color ? 0x4F : 0x07,
                  addr = color ? 0xF3 : 0x70, data = color ? 0xF8 : 0x70;
    for (int r = 0; r < 8; ++r) {
      int a = 0x0F80 + 16 * r;
      std::string text = std::string(" ")
                             .append(HexByte(static_cast<uint8_t>(a >> 8)))
                             .append(HexByte(static_cast<uint8_t>(a)))
                             .append(" ");
      for (int k = 0; k < 16; ++k) text.append(k ? " " : "").append(HexByte(State.Image[a + k]));
      text += " ";  // the panel's last column
      ASSERT_EQ(text.size(), 54u);
      for (int c = 0; c < 54; ++c) {
        const Cell& cell = At(26 + c, 4 + r);
        EXPECT_EQ(cell.ch, static_cast<uint8_t>(text[c])) << r << "," << c;
        // Columns 0 to 5 hold the address and its blanks, 6 to 52 the 16 byte values with 15
        // blanks between them, and 53 the closing blank.
        EXPECT_EQ(cell.attr, c < 6 ? addr : c < 53 ? data : fill) << r << "," << c;
      }
    }
    EXPECT_EQ(PanelRow(9).substr(6), "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF ");
    for (int c = 26; c <= 79; ++c) EXPECT_EQ(At(c, 3).attr, title);
    // Nothing outside the panel.
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c)
        if (r < 3 || r > 11 || c < 26 || c > 79) {
          EXPECT_EQ(At(c, r), (Cell{'#', 0x1E}));
        }
  }
}

TEST_F(HexViewTest, LongTitleWrapsAndPushesThePanelUp) {
  State.ImageFromFile = 1;
  State.ImageLength = 100;
  State.ReadFileName = std::string(60, 'n');  // title of 82 characters: two rows
  // The first 54 characters take 39 of the 60 n's, which leaves 21 and the size for the second
  // row.
  DrawHexView(26, 3, 0);
  // The first title row has scrolled away; the second is on top, then all eight data rows.
  EXPECT_EQ(PanelRow(1), std::string(21, 'n') + "(0.1KB)" + std::string(26, ' '));
  for (int c = 26; c <= 79; ++c) EXPECT_EQ(At(c, 3).attr, 0x4F);
  for (int r = 0; r < 8; ++r)
    EXPECT_EQ(PanelRow(2 + r).substr(0, 8), " 00" + HexByte(static_cast<uint8_t>(16 * r)) + " 00");
  // The scrolling must stay inside the panel: the row just below it keeps its marks.
  EXPECT_EQ(Row(12).substr(25, 54), std::string(54, '#'));
}

TEST_F(HexViewTest, FileNameInTheTitleByItsCharacters) {
  State.ImageFromFile = 1;
  State.ImageLength = 100;
  State.ReadFileName = "é€\xFF.bin";
  DrawHexView(26, 3, 0);
  // The 30 counts bytes, since é takes two; the euro sign and the stray byte each become one
  // question mark.
  EXPECT_EQ(PanelRow(1).substr(0, 30), " File contents é??.bin(0.1KB)");
}

}  // namespace
}  // namespace vemko::test
