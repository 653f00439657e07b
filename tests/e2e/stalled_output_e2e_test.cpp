// A terminal that stops taking output (Ctrl+S, a reader that stops reading) in the middle of a run
// does not hold the chip at 12 V, in either face and whoever owns the terminal: the operations run
// on to their end, the board is powered down, and what they showed goes out when the terminal
// takes it again. So does a standard output that is a full pipe, and a signal then still ends the
// run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "board/sim_state.h"
#include "proc_status.h"
#include "pty_session.h"
#include "run_program.h"

extern char** environ;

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

// Waits, at most 10 s, for a condition the screen does not show, without reading the terminal.
bool PollWithoutReading(const std::function<bool()>& ready) {
  for (int i = 0; i < 1000; ++i) {
    if (ready()) return true;
    ::usleep(10000);
  }
  return ready();
}

// A batch run on the simulated board whose terminal is stopped with Ctrl+S while it programs.
void CtrlSWhileProgramming(PtySession& s, const ProgramDir& d) {
  ASSERT_TRUE(s.WaitFor([&] { return PercentAfter(s, "Programming MCU") >= 3; })) << s.ScreenText();
  s.Send("\x13");  // Ctrl+S: the terminal takes no more output
  // Programming goes on to its end and powers the board down, which saves the chip whole. Nothing
  // reaches the screen meanwhile, so the wait looks every 10 ms, for at most 10 s.
  ASSERT_TRUE(s.PollFor([&] { return ChipProgrammed(d); }))
      << "programming held up by the stopped terminal";
  s.Send("\x11");  // Ctrl+Q
  EXPECT_EQ(s.WaitExit(), 0) << s.ScreenText();
  EXPECT_NE(s.ScreenText().find("Programming MCU ***************100%"), std::string::npos)
      << s.ScreenText();
  EXPECT_NE(s.ScreenText().find("Contents MATCH"), std::string::npos) << s.ScreenText();
  std::string log = d.Read("board.log");
  EXPECT_NE(log.find("\ncontrol 00\nvpp off\n"), std::string::npos) << log;
  EXPECT_EQ(ProgramViolations(log), "") << log;
}

TEST(StalledOutputE2E, CtrlSWhileProgrammingDoesNotHoldTheChip) {
  ProgramDir d;
  PtySession s(d, {"--port=sim", "--sim-chip=1051", "--sim-state=chip.sim", "--sim-log=board.log",
                   "-PIEWV"});
  CtrlSWhileProgramming(s, d);
}

// Another user's terminal cannot be opened again by the program (as after su or setpriv): its
// output still never waits for it.
TEST(StalledOutputE2E, CtrlSOnAnotherUsersTerminalDoesNotHoldTheChip) {
  ProgramDir d;
  ASSERT_EQ(::chmod(d.path().c_str(), 0777), 0);
  PtySession s("/usr/bin/env",
               AsNobody(d.path(), d.Exe(),
                        {"--port=sim", "--sim-chip=1051", "--sim-state=chip.sim",
                         "--sim-log=board.log", "-PIEWV"}),
               d.path());
  CtrlSWhileProgramming(s, d);
}

// F5, then the terminal reads nothing more while it is resized again and again: each resize asks
// for a whole repaint, which the terminal cannot take; programming goes on to its end all the same.
TEST(StalledOutputE2E, RepaintsForAStalledTerminalDoNotHoldTheChip) {
  ProgramDir d;
  PtySession s(d, {"--port=sim", "--sim-chip=1051", "--sim-state=chip.sim"});
  ASSERT_TRUE(s.WaitForText(25, "Alt+X")) << s.ScreenText();
  s.Send("\x1b[15~");  // F5
  // The zero image: its box first, then Enter goes on.
  ASSERT_TRUE(s.WaitForText(12, "F5 with no image loaded")) << s.ScreenText();
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText(12, " EEprom blank ")) << s.ScreenText();
  s.Send("\r");
  ASSERT_TRUE(s.WaitFor([&] { return PercentAfter(s, "Programming") >= 3; })) << s.ScreenText();
  // From here nothing is read: the terminal's buffer fills with the repaints.
  bool done = false;
  for (int i = 0; i < 300 && !done; ++i) {
    s.Resize(i % 2 ? 81 : 80, i % 2 ? 26 : 25);
    for (int j = 0; j < 3 && !done; ++j) {
      done = ChipProgrammed(d);
      if (!done) ::usleep(10000);
    }
  }
  if (!done) done = PollWithoutReading([&] { return ChipProgrammed(d); });
  EXPECT_TRUE(done) << "programming held up by the terminal";
  // Reading again, the terminal gets the rest: the programming's box, at the last size.
  EXPECT_TRUE(s.WaitForScreenText(" Programming finished ")) << s.ScreenText();
  s.Signal(SIGTERM);
  EXPECT_EQ(s.WaitExit(), 128 + SIGTERM);
}

// A thread of the process is held in a write to its standard output: /proc/PID/task/TID/syscall
// reads "NUMBER FIRST-ARGUMENT ..." while a thread is in a system call.
bool HeldWritingStandardOutput(pid_t pid) {
  const std::string wanted = std::to_string(SYS_write) + " 0x1 ";
  std::error_code ec;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream f(task.path() / "syscall");
    std::string line;
    if (std::getline(f, line) && line.rfind(wanted, 0) == 0) return true;
  }
  return false;
}

// Standard output a full pipe that nobody reads: SIGTERM still ends the run through its safe end,
// which says so on standard error, and the process ends by the signal. The signal comes only once
// the run is held by its output, its handler in place.
TEST(StalledOutputE2E, ASignalEndsARunWhoseOutputStandsStill) {
  ProgramDir d;
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  ::fcntl(out[1], F_SETPIPE_SZ, 4096);
  ::fcntl(out[1], F_SETFL, O_NONBLOCK);
  while (::write(out[1], "x", 1) == 1) {
  }
  ::fcntl(out[1], F_SETFL, 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, d.File("err.txt").c_str(), O_WRONLY | O_CREAT, 0644);
  posix_spawn_file_actions_addchdir_np(&fa, d.path().c_str());
  std::string exe = d.Exe();
  char* argv[] = {exe.data(), const_cast<char*>("--port=sim"), const_cast<char*>("-PIEW"), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  const bool held = PollWithoutReading([&] {
    return InSignalSet(SignalSetOf(pid, "SigCgt"), SIGTERM) && HeldWritingStandardOutput(pid);
  });
  if (!held) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(out[0]);
    FAIL() << "the run never came to wait on its standard output with its handler in place";
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  bool ended = PollWithoutReading([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ::close(out[0]);
  ASSERT_TRUE(ended) << "held by the output";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  const std::string err = d.Read("err.txt"),
                    said = "vemko: ended by SIGTERM; the board was powered down\n";
  EXPECT_TRUE(err.size() >= said.size() &&
              err.compare(err.size() - said.size(), said.size(), said) == 0)
      << err;
}

}  // namespace
}  // namespace vemko::test
