// The harness itself, against the shell: screen text and colours, keys in, resize, signals and
// exit codes.
#include "pty_session.h"

#include <gtest/gtest.h>

#include <csignal>

namespace vemko::test {
namespace {

// Built straight into the caller's variable: a session cannot be copied, and libvterm holds its
// address.
PtySession Shell(const std::string& script, const PtyOptions& options = {}) {
  return PtySession("/bin/sh", {"-c", script}, "/", options);
}

TEST(PtySession, ReadsTextColoursAndExitCode) {
  auto s = Shell(
      "printf '\\033[2;3H\\033[31;44mA\\033[1;92;104mB\\033[0;7mC\\033[0m\\342\\226\\221';"
      " read x; echo got:$x; exit 3");
  ASSERT_TRUE(s.WaitForText(2, "ABC")) << s.ScreenText();
  EXPECT_EQ(s.CellText(3, 2), "A");
  // The script moves to row 2, column 3 before the A. 31 and 44 are colours 1 and 4; the bright 92
  // and 104 of the B give 8 + 2 = 10 and 8 + 4 = 12.
  EXPECT_EQ(s.Colors(3, 2), (CellColors{1, 4, false, false}));
  EXPECT_EQ(s.Colors(4, 2), (CellColors{10, 12, true, false}));
  EXPECT_EQ(s.Colors(5, 2), (CellColors{-1, -1, false, true}));
  EXPECT_EQ(s.CellText(6, 2), "\u2591");
  EXPECT_EQ(s.CellText(1, 1), " ");
  // The terminal turns the carriage return into the line end that read waits for.
  s.Send("hi\r");
  ASSERT_TRUE(s.WaitForScreenText("got:hi")) << s.ScreenText();
  EXPECT_EQ(s.WaitExit(), 3);
  EXPECT_NE(s.RawBytes().find("\033[31;44mA"), std::string::npos);
}

TEST(PtySession, ResizeReachesTheProgram) {
  auto s = Shell("stty size; read x; stty size; read y", PtyOptions().Size(70, 20));
  ASSERT_TRUE(s.WaitForScreenText("20 70")) << s.ScreenText();
  EXPECT_EQ(s.Rows(), 20);
  // The shell cannot pass read x before the Enter sent below, so the second stty sees the new
  // size.
  s.Resize(80, 25);
  s.Send("\r");
  ASSERT_TRUE(s.WaitForScreenText("25 80")) << s.ScreenText();
  EXPECT_EQ(s.Rows(), 25);
}

TEST(PtySession, SignalAndTerminalType) {
  auto s = Shell("echo term=$TERM; read x", PtyOptions().Term("xterm"));
  ASSERT_TRUE(s.WaitForScreenText("term=xterm")) << s.ScreenText();
  s.Signal(SIGTERM);
  EXPECT_EQ(s.WaitExit(), 128 + SIGTERM);
}

}  // namespace
}  // namespace vemko::test
