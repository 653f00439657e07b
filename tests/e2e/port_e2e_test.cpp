// The port host options on the built program: the simulated board, its state file, and a port
// that cannot be opened.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "pty_session.h"
#include "run_program.h"

namespace vemko::test {
namespace {

TEST(PortE2E, SimulatedChipInTheBanner) {
  ProgramDir d;
  RunResult r = RunVemko(d.Exe(), {"--port=sim", "--sim-chip=4051", "+"}, d.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find(" Port: simulated board, AT89C4051 "), std::string::npos) << r.out;
  r = RunVemko(d.Exe(), {"--port=sim", "--sim-chip=none", "+"}, d.path());
  EXPECT_NE(r.out.find(" Port: simulated board, empty socket "), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST(PortE2E, StateFileRoundTrip) {
  ProgramDir d;
  RunResult r =
      RunVemko(d.Exe(), {"--port=sim", "--sim-chip=1051", "--sim-state=chip.sim", "+"}, d.path());
  EXPECT_EQ(r.code, 0);
  std::string saved = d.Read("chip.sim");
  ASSERT_EQ(saved.rfind("vemko simulated chip 1\nchip 1051\nlocks 0 0\n0000: FF FF", 0), 0u)
      << saved;

  // A chip changed in the file is the chip of the next run, whatever --sim-chip says.
  std::string changed = saved;
  changed.replace(changed.find("locks 0 0"), 9, "locks 1 0");
  changed.replace(changed.find("0000: FF"), 8, "0000: 12");
  d.Write("chip.sim", changed);
  r = RunVemko(d.Exe(), {"--port=sim", "--sim-chip=4051", "--sim-state=chip.sim", "+"}, d.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find(" Port: simulated board, AT89C1051 "), std::string::npos) << r.out;
  EXPECT_EQ(d.Read("chip.sim"), changed);

  d.Write("chip.sim", "not a chip\n");
  r = RunVemko(d.Exe(), {"--port=sim", "--sim-state=chip.sim", "-PI"}, d.path());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "vemko: the simulated chip file '" + d.path() +
                "/chip.sim' is damaged (line 1: not a simulated chip file); mend or remove it\n");
  EXPECT_EQ(d.Read("chip.sim"), "not a chip\n");
}

TEST(PortE2E, PortThatCannotBeOpenedIsSaidOnceAndFailsChipWork) {
  ProgramDir d;
  const std::string line =
      "vemko: cannot open /dev/vemko-no-such-port: no such device (is the ppdev module loaded? "
      "modprobe ppdev); or use --port=sim to try the simulated board\n";
  RunResult r = RunVemko(d.Exe(), {"--port=/dev/vemko-no-such-port", "-PI"}, d.path());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, line);
  EXPECT_NE(r.out.find(" Port: no port "), std::string::npos);
  r = RunVemko(d.Exe(), {"--port=/dev/vemko-no-such-port", "+"}, d.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, line);
}

// While one run works on a simulated chip's file, a second run on it is refused, and the file
// keeps what the first run saves.
TEST(PortE2E, TwoRunsOnOneStateFile) {
  ProgramDir d;
  PtySession first(d, {"--port=sim", "--sim-state=chip.sim"});
  ASSERT_TRUE(first.WaitForText(25, "F1")) << first.ScreenText();
  RunResult second = RunVemko(d.Exe(), {"--port=sim", "--sim-state=chip.sim", "-PE"}, d.path());
  EXPECT_EQ(second.code, 1);
  EXPECT_EQ(second.err, "vemko: simulated chip in use: another run holds '" + d.path() +
                            "/chip.sim'; wait for it to end\n");
  EXPECT_EQ(second.out.find("Deleting"), std::string::npos) << second.out;
  first.Send("\x1bx");
  ASSERT_TRUE(first.WaitForText(12, "Leave program")) << first.ScreenText();
  first.Send("y");
  EXPECT_EQ(first.WaitExit(), 0);
  RunResult third = RunVemko(d.Exe(), {"--port=sim", "--sim-state=chip.sim", "-PI"}, d.path());
  EXPECT_EQ(third.code, 0) << third.err;
}

// A device, a pipe or a directory is never replaced by the simulated board's files: refused at
// once, before any work.
// The file dialog moves the current directory; the files the host options name stay where they
// were named, and no file of that name appears where the dialog went.
TEST(PortE2E, FilesNamedOnTheCommandLineStayWhereTheyWereNamed) {
  ProgramDir d;
  ASSERT_EQ(::mkdir((d.path() + "/sub").c_str(), 0755), 0);
  d.Write("sub/a.bin", std::string(16, '\x5A'));
  PtySession s(d, {"--port=sim", "--sim-state=chip.sim", "--sim-log=board.log", "--trace=t.txt"});
  ASSERT_TRUE(s.WaitForText(25, "Alt+X")) << s.ScreenText();
  s.Send("\x1bOR");  // F3: ".." first, then sub
  ASSERT_TRUE(s.WaitForText(7, "Load file...")) << s.ScreenText();
  ASSERT_TRUE(s.WaitForScreenText("<D>")) << s.ScreenText();
  s.Send("\x1b[B\r");
  ASSERT_TRUE(s.WaitForScreenText(" a       .bin")) << s.ScreenText();
  s.Send("\x1b[B\r");
  ASSERT_TRUE(s.WaitForText(4, " 0000 5A 5A ")) << s.ScreenText();
  s.Send("\x1b[15~");  // F5
  for (const char* box : {"EEprom blank", "Programming finished", "Contents MATCH"}) {
    ASSERT_TRUE(s.WaitForText(12, std::string(" ") + box + " ")) << box << "\n" << s.ScreenText();
    s.Send("\r");
  }
  ASSERT_TRUE(s.WaitForText(5, " Programming report ")) << s.ScreenText();
  s.Send("\x1b");
  ASSERT_TRUE(s.WaitForText(25, "Alt+X")) << s.ScreenText();
  s.Send("\x1bx");
  ASSERT_TRUE(s.WaitForText(12, "Leave program [Y/N] ?")) << s.ScreenText();
  s.Send("y");
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_NE(d.Read("chip.sim").find("0000: 5A 5A 5A"), std::string::npos) << d.Read("chip.sim");
  EXPECT_NE(d.Read("board.log").find("\ncontrol 00\n"), std::string::npos);
  EXPECT_NE(d.Read("t.txt").find("IdentifyMcu"), std::string::npos);
  for (const char* name : {"sub/chip.sim", "sub/board.log", "sub/t.txt"}) {
    struct stat st {};
    EXPECT_NE(::stat((d.path() + "/" + name).c_str(), &st), 0) << name;
  }
}

TEST(PortE2E, SimFilesThatAreNoPlainFilesAreRefused) {
  ProgramDir d;
  for (const char* option : {"--sim-log=/dev/null", "--sim-state=/dev/null", "--sim-log=."}) {
    SCOPED_TRACE(option);
    RunResult r = RunVemko(d.Exe(), {"--port=sim", option, "-PI"}, d.path());
    EXPECT_EQ(r.code, 64);
    EXPECT_NE(r.err.find("the simulated board writes its file there, so name a plain file"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "") << "no work at all";
  }
  struct stat st {};
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

}  // namespace
}  // namespace vemko::test
