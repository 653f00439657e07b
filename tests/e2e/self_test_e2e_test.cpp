// --self-test=vpp on the simulated board with an empty socket, in a terminal, on the real clock:
// the first line named, high and then low a second later, and Ctrl+C then ending it with the board
// powered down. The whole walk, 12 V after a yes included, is tested on the virtual clock
// (tests/shell/self_test_test.cpp).
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "pty_session.h"
#include "run_program.h"

namespace vemko::test {
namespace {

TEST(SelfTestE2E, WalksTheLinesOnTheRealClockAndCtrlCEndsItPoweredDown) {
  ProgramDir d;
  PtySession s(d, {"--port=sim", "--sim-chip=none", "--sim-log=board.log", "--self-test=vpp"},
               PtyOptions().Size(100, 40));
  ASSERT_TRUE(s.WaitForScreenText("No chip may be in the socket")) << s.ScreenText();
  ASSERT_TRUE(s.WaitForScreenText("data bit 0: P3.5 and P3.7 mode pins high")) << s.ScreenText();
  ASSERT_TRUE(s.WaitForScreenText("data bit 0: P3.5 and P3.7 mode pins low")) << s.ScreenText();
  EXPECT_EQ(d.Read("board.log"), "") << "the board is let go only at the end";
  s.Send("\x03");
  EXPECT_EQ(s.WaitExit(), 128 + SIGINT) << s.ScreenText();
  EXPECT_EQ(s.ScreenText().find("Is the socket empty?"), std::string::npos) << s.ScreenText();
  std::string log = d.Read("board.log");
  EXPECT_EQ(log.rfind("vemko simulated board log 1\ncontrol 00\nvpp off\nvpp-switched-on 0\n", 0),
            0u)
      << log;
  EXPECT_EQ(ProgramViolations(log), "") << log;
}

}  // namespace
}  // namespace vemko::test
