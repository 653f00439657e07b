// While the board is powered, a write from the background goes through instead of stopping the
// program: SIGTTIN and SIGTTOU are held blocked from the power-up to the power-down.
#include <gtest/gtest.h>

#include <csignal>

#include "sim_fixture.h"

namespace vemko::test {
namespace {

bool Blocked(int sig) {
  sigset_t now;
  sigprocmask(SIG_BLOCK, nullptr, &now);
  return sigismember(&now, sig) == 1;
}

TEST_F(SimTest, TerminalStopsAreHeldWhileTheBoardIsPowered) {
  struct Step {
    uint8_t control;
    bool held;
  };
  for (const Step& step : {Step{0x00, false}, Step{0x02, true}, Step{0x03, true}, Step{0xF2, true},
                           Step{0xF0, false}, Step{0x01, false}}) {
    PortWrite(0x37A, step.control);
    EXPECT_EQ(Blocked(SIGTTOU), step.held) << int(step.control);
    EXPECT_EQ(Blocked(SIGTTIN), step.held) << int(step.control);
  }
  ShutdownPort();  // the safe end lets them through again
  EXPECT_FALSE(Blocked(SIGTTOU));
  EXPECT_FALSE(Blocked(SIGTTIN));
}

}  // namespace
}  // namespace vemko::test
