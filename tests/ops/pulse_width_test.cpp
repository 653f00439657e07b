// A code byte's PROG pulse: within the chip's limit on the board, timed by the program around its
// two writes, and a stretched one on a real port said at the end of the run.
#include <gtest/gtest.h>

#include "board_port.h"
#include "link/sequences.h"
#include "ops/program.h"
#include "sim_fixture.h"
#include "state/state.h"

namespace vemko::test {
namespace {

// The board behind a port that counts as real hardware; the system may hold the program up right
// after the write that lowers PROG for one byte.
class SlowRealPort : public BoardPort {
 public:
  SlowRealPort(SimBoard& board, VirtualClock& clock) : BoardPort(board), clock_(clock) {}
  std::string Describe() const override { return "real port"; }
  bool RealPort() const override { return real; }
  bool real = true;
  int pulses = 0, stallAtPulse = -1;
  uint64_t stallUs = 0;

 private:
  void AfterWrite(PortReg reg, uint8_t value, uint8_t old) override {
    bool progFell = reg == PortReg::Data && (old & 2) && !(value & 2);
    if (progFell && board_.VppOn() && ++pulses == stallAtPulse) clock_.Advance(stallUs);
  }
  VirtualClock& clock_;
};

class PulseWidthTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    State.McuSize = 1024;
    State.PortBase = 0x378;
    UseChip("1051");
    UsePort(&port, 0x378);
  }
  SlowRealPort port{board, clock};
};

TEST_F(PulseWidthTest, EveryByteWithinTheLimitOnTheBoard) {
  ProgramMcu();
  EXPECT_EQ(board.Log().Count(SimOpKind::Program), 1024);
  EXPECT_GT(board.Summary().progPulseMaxUs, 0u);
  EXPECT_LE(board.Summary().progPulseMaxUs, kSimProgPulseMaxUs);
  EXPECT_FALSE(board.Log().Has(SimViolationKind::ProgPulseTooLong));
  // The program's timing includes its two writes, so it is never below what the chip saw.
  EXPECT_GE(WidestProgPulseUs(), board.Summary().progPulseMaxUs);
  EXPECT_LE(WidestProgPulseUs(), kProgPulseLimitUs);
  EXPECT_EQ(TakePortProblem(), "");
}

TEST_F(PulseWidthTest, AStretchedPulseIsSaidWithItsWidth) {
  const struct {
    uint64_t stallUs;
    bool real, said;
  } cases[] = {
      {0, true, false},      // nothing held it up
      {100, true, false},    // still within 110 µs
      {5000, true, true},    // preempted: milliseconds
      {5000, false, false},  // the simulated board judges its own pulses
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stallUs) + (c.real ? " on a real port" : " on the board"));
    board.ClearLog();
    port.real = c.real;
    port.pulses = 0;
    port.stallAtPulse = 500;
    port.stallUs = c.stallUs;
    ProgramMcu();
    std::string problem = TakePortProblem();
    if (c.said) {
      std::string width = std::to_string(WidestProgPulseUs());
      EXPECT_GT(WidestProgPulseUs(), c.stallUs);
      EXPECT_NE(problem.find("a programming pulse lasted " + width +
                             " microseconds, over the chip's limit of 110"),
                std::string::npos)
          << problem;
    } else {
      EXPECT_EQ(problem, "");
    }
    EXPECT_EQ(board.Log().Has(SimViolationKind::ProgPulseTooLong), c.stallUs >= kSimProgPulseMaxUs);
  }
}

}  // namespace
}  // namespace vemko::test
