/*
 * Checks what ShowByteProgress draws: fifteen cells and a percentage on the batch stream, thirty
 * cells and a percentage on the main screen's status line. Each test sets State.McuSize first,
 * because both figures are the byte index over that size, rounded to the nearest whole with halves
 * going up. The last test swaps in a presenter to catch a half-drawn line.
 */
#include "ops/progress.h"

#include <gtest/gtest.h>

#include "ops_support.h"
#include "platform/presenter.h"

namespace vemko::test {
namespace {

// The bar and percentage after one byte, batch face: the bar from column 1.
struct ProgressCase {
  uint16_t size;
  int index;
  // Columns for the number without its percent sign: 13 comes out as "  13%" at 4 and as " 13%" at
  // 3.
  int width;
  const char* shown;
};

class ProgressTest : public OpsTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressTest, BatchBarAndPercentage) {
  const ProgressCase& c = GetParam();
  State.McuSize = c.size;
  State.BarX = 1;
  ShowByteProgress(c.index, c.width);
  NewLine();
  EXPECT_EQ(out.text, std::string(c.shown) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressTest,
    ::testing::Values(ProgressCase{2048, 0, 4, "···············   0%"},
                      ProgressCase{4096, 512, 3, "**············· 13%"},  // 12.5 taken upward
                      ProgressCase{1024, 128, 4, "**·············  13%"},
                      ProgressCase{1024, 640, 4, "*********······  63%"},
                      ProgressCase{2048, 1024, 3, "********······· 50%"},
                      ProgressCase{1024, 1023, 3, "***************100%"},
                      ProgressCase{1024, 1023, 4, "*************** 100%"}));

TEST_F(OpsTest, MainScreenBarAndPercentageOnTheStatusLine) {
  MainFace();
  State.McuSize = 4096;
  ShowByteProgress(512, 4);
  std::string bar;
  for (int k = 0; k < 30; ++k) bar += k < 4 ? "░" : "▓";  // 3.75 cells rounded
  EXPECT_EQ(ScreenAtKeys::RowText(25), std::string(44, ' ') + bar + "  13% ");
  for (int c = 45; c <= 79; ++c) EXPECT_EQ(At(c, 25).attr, 0x70) << c;
}

// The blank check's "100%" is four wide, programming's percentages three: nothing of the wider
// one stays behind.
TEST_F(OpsTest, ANarrowerPercentageLeavesNothingOfTheLastOne) {
  MainFace();
  State.McuSize = 2048;
  ShowByteProgress(2048, 4);
  EXPECT_EQ(ScreenAtKeys::RawRow(25).substr(74), " 100% ");
  // 410 of 2048 is 20.02%. The new percent sign lands in column 78, so the old one in column 79
  // must be blanked.
  ShowByteProgress(410, 3);
  EXPECT_EQ(ScreenAtKeys::RawRow(25).substr(74), " 20%  ");
  EXPECT_EQ(At(79, 25).attr, 0x70);
}

// Notes the status line at every refresh the operations ask for.
class FramePresenter : public Presenter {
 public:
  void Present() override { frames.push_back(ScreenAtKeys::RowText(25)); }
  void PresentIfDue() override { Present(); }
  void ShowCursorAt(int, int) override {}
  void Restore() override {}
  std::vector<std::string> frames;
};

TEST_F(OpsTest, BarAndPercentageReachTheTerminalTogether) {
  MainFace();
  State.McuSize = 1024;
  // Leaves a full bar and 100% behind, so a refresh between the two parts of the next drawing
  // would show old mixed with new.
  ShowByteProgress(1024, 4);
  FramePresenter p;
  SetPresenter(&p);
  ShowByteProgress(0, 3);
  // Taken out before the assertions: a failed ASSERT returns at once, and p dies with the test.
  SetPresenter(nullptr);
  ASSERT_FALSE(p.frames.empty());
  for (const std::string& f : p.frames) EXPECT_EQ(f, ScreenAtKeys::RowText(25));
}

}  // namespace
}  // namespace vemko::test
