#include "ops/progress.h"

#include <gtest/gtest.h>

#include "ops_support.h"

namespace vemko::test {
namespace {

// The bar and percentage after one byte, batch face: the bar from column 1.
struct ProgressCase {
  uint16_t size;
  int index;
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

}  // namespace
}  // namespace vemko::test
