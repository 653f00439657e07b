// A file call that blocks (a pipe in the place of the help file, with or without a writer that
// never writes) still ends on a signal: the exit status of that
// signal, the board powered down, the terminal given back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "pty_session.h"
#include "run_program.h"

namespace vemko::test {
namespace {

// The system call pid sleeps in, or -1 while it runs.
long SyscallOf(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
  long nr = -1;
  if (!(f >> nr)) return -1;
  return nr;
}

struct Case {
  const char* file;  // made a pipe
  bool writer;       // a writer holds the pipe open and writes nothing
  int sig;
  std::vector<std::string> words;  // none: the main screen, where F1 reads the help file
};

// Asleep in the open (no writer yet) or in the read (nothing written). Nothing is written to the
// terminal meanwhile, so the wait looks again every 10 ms, for at most 10 s.
bool AsleepInAFileCall(PtySession& s) {
  for (int i = 0; i < 1000; ++i) {
    if (s.WaitFor(
            [&] {
              long nr = SyscallOf(s.Pid());
              return nr == SYS_read || nr == SYS_openat;
            },
            10))
      return true;
  }
  return false;
}

const char* Name(int sig) {
  return sig == SIGINT ? "Ctrl+C" : sig == SIGTERM ? "SIGTERM" : "SIGHUP";
}

TEST(BlockedFileE2E, APipeThatNeverAnswersStillEndsOnASignal) {
  // The help file is the one file read in the middle of a run that a pipe can stand in for (the
  // settings and the simulated chip's file must be plain files).
  const Case cases[] = {
      {"vemkoeng.hlp", false, SIGINT, {}}, {"vemkoeng.hlp", false, SIGTERM, {}},
      {"vemkoeng.hlp", true, SIGINT, {}},  {"vemkoeng.hlp", true, SIGTERM, {}},
      {"vemkoeng.hlp", true, SIGHUP, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) +
                 (c.writer ? " with an idle writer, " : " without a writer, ") + Name(c.sig));
    ProgramDir d;
    std::string fifo = d.File(c.file);
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Open for reading and writing, the test's end never blocks and counts as a writer.
    int writer = c.writer ? ::open(fifo.c_str(), O_RDWR | O_CLOEXEC) : -1;
    const bool help = c.words.empty();
    std::vector<std::string> args = {"--port=sim", "--sim-log=board.log"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    PtySession s(d, args);
    if (help) {
      ASSERT_TRUE(s.WaitForText(25, "Alt+X")) << s.ScreenText();
      s.Send("\x1bOP");  // F1
    }
    ASSERT_TRUE(AsleepInAFileCall(s)) << s.ScreenText();
    if (c.sig == SIGINT)
      s.Send("\x03");
    else
      s.Signal(c.sig);
    EXPECT_EQ(s.WaitExit(), 128 + c.sig) << s.ScreenText();
    EXPECT_TRUE(s.Signaled()) << s.ScreenText();
    EXPECT_EQ(s.ScreenText().find("error"), std::string::npos) << s.ScreenText();
    if (help) {
      EXPECT_FALSE(s.AltScreen());
      EXPECT_TRUE(s.EchoOn());
      EXPECT_TRUE(s.CursorVisible());
    }
    EXPECT_NE(d.Read("board.log").find("\ncontrol 00\n"), std::string::npos);
    if (writer >= 0) ::close(writer);
  }
}

// Ended while it loads an image, on a port that could not be opened: it says so and no more.
TEST(BlockedFileE2E, AnEndWithoutAPortClaimsNoPowerDown) {
  ProgramDir d;
  std::string fifo = d.File("in.bin");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  PtySession s(d, {"--port=/dev/vemko-no-such-port", "*in.bin", "-PL"});
  ASSERT_TRUE(AsleepInAFileCall(s)) << s.ScreenText();
  s.Signal(SIGTERM);
  EXPECT_EQ(s.WaitExit(), 128 + SIGTERM) << s.ScreenText();
  ::close(writer);
  std::string screen = s.ScreenText();
  EXPECT_NE(screen.find(" Port: no port"), std::string::npos) << screen;
  EXPECT_NE(screen.find("vemko: ended by SIGTERM "), std::string::npos) << screen;
  EXPECT_EQ(screen.find("powered down"), std::string::npos) << screen;
}

}  // namespace
}  // namespace vemko::test
