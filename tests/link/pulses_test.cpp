#include "link/pulses.h"

#include <gtest/gtest.h>

#include "../ops/ops_support.h"

namespace vemko::test {
namespace {

class PulsesTest : public OpsTest {};

TEST_F(PulsesTest, LockBitsHoldProgLowForASecond) {
  WriteLockBit1(0x378);
  EXPECT_TRUE(board.LockBit1());
  EXPECT_FALSE(board.LockBit2());
  EXPECT_EQ(board.ControlRegister() & 3, 0);  // VPP down again
  EXPECT_EQ(board.DataRegister() & 0x02, 0x02);
  WriteLockBit2(0x378);
  EXPECT_TRUE(board.LockBit2());
  EXPECT_EQ(board.ControlRegister() & 3, 3);  // left at 12 V for the caller
  EXPECT_EQ(board.DataRegister() & 0x02, 0x02);
  ASSERT_EQ(OpKinds(), (std::vector<SimOpKind>{SimOpKind::LockBit1, SimOpKind::LockBit2}));
  for (const SimOp& op : board.Log().ops) {
    EXPECT_GE(op.pulseUs, 1000000u);
    EXPECT_LE(op.pulseUs, 1000010u);
  }
}

// The erase holds PROG low until more than 30 hundredths have passed on the time of day, counted
// across the change of second.
struct EraseCase {
  uint64_t dayStartUs;  // time of day when the test starts
  uint64_t pulseUs;     // expected PROG low time, give or take the bus time before the pulse
};

class EraseWaitTest : public OpsTest, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(EraseWaitTest, CountsHundredthsAcrossTheSecond) {
  VirtualClock dayClock(GetParam().dayStartUs);
  SetClock(&dayClock);
  FillChip(std::string(16, '\0'));
  ChipErase(0x378);
  ASSERT_EQ(OpKinds(), std::vector<SimOpKind>{SimOpKind::Erase});
  const SimOp& op = board.Log().ops[0];
  EXPECT_TRUE(op.applied);
  EXPECT_NEAR(static_cast<double>(op.pulseUs), static_cast<double>(GetParam().pulseUs), 30.0);
  EXPECT_EQ(board.Flash()[0], 0xFF);
  EXPECT_EQ(board.ControlRegister() & 3, 0);
  EXPECT_EQ(board.DataRegister() & 0x02, 0x02);
}

INSTANTIATE_TEST_SUITE_P(Starts, EraseWaitTest,
                         ::testing::Values(EraseCase{100000, 310000},  // hundredths 10: ends at 41
                                           EraseCase{850000, 310000},  // 85 to 16 next second
                                           EraseCase{900000, 310000},  // 90 to 21 next second
                                           EraseCase{995000, 305000},  // late in hundredth 99
                                           EraseCase{86399990000, 310000}));  // across midnight

}  // namespace
}  // namespace vemko::test
