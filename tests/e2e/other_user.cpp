/*
 * Starts the program twice through env with the same home, first as a batch run with captured
 * output, then in a pseudo-terminal where each key waits for the screen to show the previous step.
 */
#include "other_user.h"

#include <gtest/gtest.h>

#include "pty_session.h"
#include "run_program.h"

namespace vemko::test {

void RunBothFacesAsNobody(const std::string& exe, const std::string& home) {
  RunResult r =
      RunVemko("/usr/bin/env", AsNobody(home, exe, {"--port=sim", "--quiet", "-PI"}), home);
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Port: simulated board, AT89C2051"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Program parameters :\n-PI  \n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");

  PtySession s("/usr/bin/env", AsNobody(home, exe, {"--port=sim"}), home);
  ASSERT_TRUE(s.WaitForText(25, "Alt+X")) << s.ScreenText();
  // Split in two because c is a hex digit and would otherwise join the \x1b escape.
  s.Send(
      "\x1b"
      "c");
  ASSERT_TRUE(s.WaitFor([&] { return s.CellText(1, 2) == "▒"; })) << s.ScreenText();
  s.Send("\x1bx");
  ASSERT_TRUE(s.WaitForScreenText("Leave program [Y/N] ?")) << s.ScreenText();
  s.Send("Y");
  EXPECT_EQ(s.WaitExit(), 0) << s.ScreenText();
}

}  // namespace vemko::test
