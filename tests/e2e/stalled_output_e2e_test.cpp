// A terminal that stops taking output (Ctrl+S) in the middle of a batch run does not hold the chip
// at 12 V: the operations run on to their end, the board is powered down, and what they showed
// goes out when the terminal takes it again (Ctrl+Q).
#include <gtest/gtest.h>

#include <string>

#include "board/sim_state.h"
#include "pty_session.h"
#include "run_program.h"

namespace vemko::test {
namespace {

constexpr int kChipSize = 1024;

// The chip as its file says, programmed with zeros to the last byte.
bool ChipProgrammed(const ProgramDir& d) {
  SimChipState chip;
  std::string error;
  if (!ParseSimState(d.Read("chip.sim"), chip, error)) return false;
  for (int a = 0; a < kChipSize; ++a)
    if (chip.flash[a] != 0x00) return false;
  return true;
}

TEST(StalledOutputE2E, CtrlSWhileProgrammingDoesNotHoldTheChip) {
  ProgramDir d;
  PtySession s(d, {"--port=sim", "--sim-chip=1051", "--sim-state=chip.sim", "--sim-log=board.log",
                   "-PIEWV"});
  ASSERT_TRUE(s.WaitFor([&] { return PercentAfter(s, "Programming MCU") >= 3; })) << s.ScreenText();
  s.Send("\x13");  // Ctrl+S: the terminal takes no more output
  // Programming goes on to its end and powers the board down, which saves the chip whole. Nothing
  // reaches the screen meanwhile, so the wait looks every 10 ms, for at most 10 s.
  bool done = false;
  for (int i = 0; i < 1000 && !done; ++i) done = s.WaitFor([&] { return ChipProgrammed(d); }, 10);
  ASSERT_TRUE(done) << "programming held up by the stopped terminal";
  s.Send("\x11");  // Ctrl+Q
  EXPECT_EQ(s.WaitExit(), 0) << s.ScreenText();
  EXPECT_NE(s.ScreenText().find("Programming MCU ***************100%"), std::string::npos)
      << s.ScreenText();
  EXPECT_NE(s.ScreenText().find("Contents MATCH"), std::string::npos) << s.ScreenText();
  std::string log = d.Read("board.log");
  EXPECT_NE(log.find("\ncontrol 00\nvpp off\n"), std::string::npos) << log;
  EXPECT_EQ(ProgramViolations(log), "") << log;
}

}  // namespace
}  // namespace vemko::test
