#include "ops/identification.h"

#include <gtest/gtest.h>

#include "ops_support.h"

namespace vemko::test {
namespace {

class IdentifyTest : public OpsTest {};

TEST_F(IdentifyTest, EachDeviceCodeSetsTheSize) {
  const struct {
    const char* chip;
    uint16_t size;
  } cases[] = {{"1051", 1024}, {"2051", 2048}, {"4051", 4096}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chip);
    UseChip(c.chip);
    State.McuSize = c.size == 1024 ? 4096 : 1024;
    State.HelpTopic = 3;
    State.ErrorFlag = 0;
    IdentifyMcu(0x378);
    EXPECT_EQ(State.DetectedSize, c.size);
    EXPECT_EQ(State.McuSize, c.size);
    EXPECT_EQ(State.ErrorFlag, 0);
    EXPECT_EQ(State.HelpTopic, 3);
  }
  EXPECT_EQ(out.text, "");
}

TEST_F(IdentifyTest, EmptySocketFailsWithOrWithoutTheMessage) {
  UseChip("none");
  for (uint8_t show : {1, 0}) {
    SCOPED_TRACE(show);
    out.text.clear();
    State.ShowMessages = show;
    State.McuSize = 4096;
    State.DetectedSize = 4096;
    State.ErrorFlag = 0;
    State.HelpTopic = 0;
    IdentifyMcu(0x378);
    EXPECT_EQ(State.DetectedSize, 0);
    EXPECT_EQ(State.McuSize, 4096);
    EXPECT_EQ(State.HelpTopic, 5);
    EXPECT_EQ(State.ErrorFlag, 1);
    EXPECT_EQ(out.text, show ? "! Neidentifikovan MCU !\n" : "");
  }
}

TEST_F(IdentifyTest, FailureOnTheMainScreenShowsABox) {
  UseChip("none");
  MainFace();
  keys.Char(13);
  IdentifyMcu(0x378);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"! Neidentifikovan MCU !"});
  EXPECT_EQ(State.ErrorFlag, 1);
}

TEST_F(IdentifyTest, FourBytesShiftedAndFourCounterStepsLeavingTheBoardIdle) {
  for (const char* chip : {"2051", "none"}) {
    SCOPED_TRACE(chip);
    UseChip(chip);
    recorder.log.clear();
    IdentifyMcu(0x378);
    EXPECT_EQ(RisingEdges(Accesses(), PortReg::Data, 6), 4);   // load pulses
    EXPECT_EQ(RisingEdges(Accesses(), PortReg::Data, 7), 32);  // shift clocks
    EXPECT_EQ(RisingEdges(Accesses(), PortReg::Data, 2), 4);   // XTAL1: address counter
    EXPECT_EQ(board.ControlRegister() & 3, 0);
    EXPECT_EQ(board.DataRegister() & 0x04, 0);
  }
  EXPECT_TRUE(board.Log().ops.empty());
}

}  // namespace
}  // namespace vemko::test
