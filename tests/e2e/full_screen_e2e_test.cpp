// `vemko --port=sim` without words, in a pseudo-terminal: the main screen comes up in the
// full-screen face on the alternate screen, survives a terminal too small for it, shows the text
// cursor only in the line editor, and Ctrl+C ends it safely; without a terminal it refuses to
// start.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "pty_session.h"
#include "run_program.h"

namespace vemko::test {
namespace {

constexpr const char* kTitle = "Vemko V2.5";
constexpr const char* kStatus = "Alt+X";

void WaitForMainScreen(PtySession& s) {
  ASSERT_TRUE(s.WaitForText(1, kTitle)) << s.ScreenText();
  ASSERT_TRUE(s.WaitForText(25, kStatus)) << s.ScreenText();
}

// Without words, and after words that ask for no batch work (the banner and the echo stay on
// the normal screen).
TEST(FullScreenE2E, MainScreenComesUpOnTheAlternateScreen) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--port=sim"}, std::vector<std::string>{"--port=sim", "-C"}}) {
    SCOPED_TRACE(args.size());
    ProgramDir d;
    PtySession s(d, args);
    WaitForMainScreen(s);
    EXPECT_TRUE(s.AltScreen());
    EXPECT_FALSE(s.CursorVisible());
    EXPECT_NE(s.RowText(1).find("simulated"), std::string::npos) << s.RowText(1);
  }
}

TEST(FullScreenE2E, CtrlCEndsWith130WithoutWritingTheSettings) {
  ProgramDir d;
  std::string settings = d.Read("vemko.cfg");
  PtySession s(d, {"--port=sim", "--sim-state=chip.sim", "--sim-log=board.log"});
  WaitForMainScreen(s);
  // Alt+C changes a setting that leaving by Alt+X would save.
  size_t mark = s.RawSize();
  s.Send(
      "\x1b"
      "c");
  ASSERT_TRUE(s.WaitFor([&] { return s.RawSize() > mark + 200; })) << s.ScreenText();
  ASSERT_TRUE(s.WaitInputRead());
  s.Send("\x03");
  EXPECT_EQ(s.WaitExit(), 130);
  EXPECT_FALSE(s.AltScreen());
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_TRUE(s.EchoOn());
  EXPECT_EQ(d.Read("vemko.cfg"), settings);
  EXPECT_NE(d.Read("board.log").find("\ncontrol 00\nvpp off\n"), std::string::npos)
      << d.Read("board.log");
  EXPECT_NE(d.Read("chip.sim").find("chip 2051"), std::string::npos);
}

TEST(FullScreenE2E, TextCursorOnlyInTheLineEditor) {
  ProgramDir d;
  PtySession s(d, {"--port=sim"});
  WaitForMainScreen(s);
  EXPECT_FALSE(s.CursorVisible());
  s.Send("\x1bOQ");  // F2: save, asking for a file name
  ASSERT_TRUE(s.WaitFor([&] { return s.CursorVisible(); })) << s.ScreenText();
  EXPECT_EQ(s.CursorRow(), 25) << s.ScreenText();
  s.Send("\x1b");
  EXPECT_TRUE(s.WaitFor([&] { return !s.CursorVisible(); })) << s.ScreenText();
}

TEST(FullScreenE2E, TooSmallTerminalShowsTheNoticeUntilEnlarged) {
  ProgramDir d;
  PtySession s(d, {"--port=sim"}, PtyOptions().Size(60, 20));
  ASSERT_TRUE(s.WaitForText(1, "Vemko needs a terminal of at least 80x25 (this one is 60x20)"))
      << s.ScreenText();
  s.Resize(80, 25);
  WaitForMainScreen(s);
  std::string full = s.ScreenText();
  s.Resize(79, 25);
  ASSERT_TRUE(s.WaitForText(1, "(this one is 79x25)")) << s.ScreenText();
  s.Resize(80, 25);
  ASSERT_TRUE(s.WaitFor([&] { return s.ScreenText() == full; })) << s.ScreenText();
}

// The usual 80x24 terminal: the notice says how to go on and how to leave, and Esc or q leaves as
// Ctrl+C does, the board powered down.
TEST(FullScreenE2E, TheNoticeOfA24RowTerminalSaysHowToLeave) {
  for (const char* key : {"q", "\x1b"}) {
    SCOPED_TRACE(key[0] == 'q' ? "q" : "Esc");
    ProgramDir d;
    PtySession s(d, {"--port=sim", "--sim-log=board.log"}, PtyOptions().Size(80, 24));
    ASSERT_TRUE(s.WaitForText(3, "Esc, q or Ctrl+C leaves it.")) << s.ScreenText();
    EXPECT_EQ(s.RowText(1).rfind("Vemko needs a terminal of at least 80x25 (this one is 80x24)", 0),
              0u);
    EXPECT_EQ(s.RowText(2).rfind("Enlarge the window: the program goes on by itself.", 0), 0u);
    s.Send(key);
    EXPECT_EQ(s.WaitExit(), 128 + SIGINT) << s.ScreenText();
    EXPECT_FALSE(s.AltScreen());
    EXPECT_NE(d.Read("board.log").find("\ncontrol 00\n"), std::string::npos);
  }
}

// A file name as a hostile directory could hold it, listed by the load dialog.
TEST(FullScreenE2E, ControlBytesOfAFileNameAreDrawnAsGlyphs) {
  ProgramDir d;
  d.Write("e\x1b[2Jb\x07.bin", "\x12");
  PtySession s(d, {"--port=sim"});
  WaitForMainScreen(s);
  s.Send("\x1bOR");  // F3: load, choosing from the *.bin files
  // The name is padded to 8 before its dot.
  ASSERT_TRUE(s.WaitForScreenText("e\u2190[2Jb\u2022 .bin")) << s.ScreenText();
  EXPECT_EQ(ControlCharacterIn(s.RawBytes()), "");
  EXPECT_EQ(s.RawBytes().find("\x1b[2Jb"), std::string::npos);
  // Loaded ("..", then the file), its name is in the hex view's title, where the console acts
  // on BEL as a beep that draws nothing.
  s.Send("\x1b[B\r");
  ASSERT_TRUE(s.WaitForScreenText("File contents e\u2190[2Jb.bin(0.0KB)")) << s.ScreenText();
  EXPECT_EQ(ControlCharacterIn(s.RawBytes()), "");
  EXPECT_EQ(s.RawBytes().find("\x1b[2Jb"), std::string::npos);
  EXPECT_EQ(s.RawBytes().find("\x07"), std::string::npos);
}

TEST(FullScreenE2E, NoTerminalIsRefusedBeforeAnythingIsWritten) {
  ProgramDir d;
  std::string settings = d.Read("vemko.cfg");
  RunResult r = RunVemko(d.Exe(), {"--port=sim"}, d.path());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("the full-screen face needs a terminal"), std::string::npos) << r.err;
  EXPECT_EQ(d.Read("vemko.cfg"), settings);
}

}  // namespace
}  // namespace vemko::test
