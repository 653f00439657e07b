// --self-test=vpp on the simulated board with an empty socket, in a terminal: every line named in
// turn, 12 V only after the yes, and the board's log showing the steps ended powered down.
#include <gtest/gtest.h>

#include <string>

#include "pty_session.h"
#include "run_program.h"

namespace vemko::test {
namespace {

// Eight data bits and three control steps of two seconds each, then five seconds of status.
constexpr int kRunMs = 60000;

TEST(SelfTestE2E, WalksTheLinesAndStepsTwelveVoltsAfterAYes) {
  ProgramDir d;
  PtySession s(d, {"--port=sim", "--sim-chip=none", "--sim-log=board.log", "--self-test=vpp"},
               PtyOptions().Size(100, 40));
  ASSERT_TRUE(s.WaitForScreenText("Is the socket empty? (y/n)", kRunMs)) << s.ScreenText();
  std::string before = d.Read("board.log");
  EXPECT_EQ(before, "") << "the board is let go only at the end";
  for (const char* line :
       {"No chip may be in the socket", "data bit 0: P3.5 and P3.7 mode pins low",
        "data bit 7: shift clock of both shift registers low", "control 10: RST/VPP at logic high"})
    EXPECT_NE(s.ScreenText().find(line), std::string::npos) << line << "\n" << s.ScreenText();
  s.Send("y\r");
  ASSERT_TRUE(s.WaitForScreenText("Self-test done; the board is powered down.", kRunMs))
      << s.ScreenText();
  EXPECT_NE(s.ScreenText().find("control 11: RST/VPP at 12 V"), std::string::npos);
  EXPECT_NE(s.ScreenText().find("status bit 5 RDY/BSY 1"), std::string::npos);
  EXPECT_EQ(s.WaitExit(), 0);
  std::string log = d.Read("board.log");
  EXPECT_EQ(log.rfind("vemko simulated board log 1\ncontrol 00\nvpp off\nvpp-switched-on 1\n", 0),
            0u)
      << log;
  size_t at = log.find("\nvpp-longest-ms ");
  ASSERT_NE(at, std::string::npos) << log;
  int longest = std::stoi(log.substr(at + 16));
  // Switched on once (above) and held at least the second the program waits; how much longer is
  // the machine's to say.
  EXPECT_GE(longest, 1000) << "12 V held for the second";
  EXPECT_EQ(ProgramViolations(log), "") << log;
}

}  // namespace
}  // namespace vemko::test
