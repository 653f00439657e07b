// Every catchable signal whose default action ends a process, at a random moment of programming on
// the real clock: the program ends through its safe end (the simulated board's log shows it
// powered down), says so on stderr, and is then ended by that very signal, as its caller expects.
// A write past the file-size limit is a write error; a crash keeps its default action. The
// moments come from a fixed seed, VEMKO_TEST_SEED to choose another.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/numbers.h"
#include "platform/signals.h"
#include "pty_session.h"
#include "run_program.h"

namespace vemko::test {
namespace {

unsigned Seed() {
  const char* s = std::getenv("VEMKO_TEST_SEED");
  return s && *s ? static_cast<unsigned>(std::strtoul(s, nullptr, 0)) : 20261224u;
}

// A batch run on a 1 KB chip ended by sig at percent of its programming. The simulated chip
// starts blank, so the run programs it without the erase before, which would only add waiting.
void EndBatchRunWith(int sig, int percent) {
  ProgramDir d;
  PtySession s(d, {"--port=sim", "--sim-chip=1051", "--sim-log=board.log", "-PIW"});
  ASSERT_TRUE(s.WaitFor([&] { return PercentAfter(s, "Programming MCU") >= percent; }))
      << s.ScreenText();
  s.Signal(sig);
  EXPECT_EQ(s.WaitExit(), 128 + sig) << s.ScreenText();
  EXPECT_TRUE(s.Signaled()) << "ended by exit(), not by the signal";
  std::string log = d.Read("board.log");
  EXPECT_NE(log.find("\ncontrol 00\nvpp off\n"), std::string::npos) << log;
  EXPECT_EQ(ProgramViolations(log), "") << log;
  // The line that said how far programming got is ended; the reason stands on a line of its own.
  std::string said = "vemko: ended by " + SignalName(sig) + "; the board was powered down";
  bool found = false;
  for (int r = 1; r <= s.Rows(); ++r) found = found || s.RowText(r).rfind(said, 0) == 0;
  EXPECT_TRUE(found) << s.ScreenText();
}

void EndEachAtARandomMoment(const std::vector<int>& signals) {
  const unsigned seed = Seed();
  std::mt19937 rng(seed);
  for (int sig : signals) {
    int percent = 1 + static_cast<int>(rng() % 30);
    SCOPED_TRACE(SignalName(sig) + " at " + std::to_string(percent) +
                 "% of programming, VEMKO_TEST_SEED=" + std::to_string(seed));
    EndBatchRunWith(sig, percent);
  }
}

TEST(EndingSignalsE2E, NamedSignalsEndThroughTheSafeEnd) {
  EndEachAtARandomMoment({SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2,
                          SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGSTKFLT, SIGPWR});
}

TEST(EndingSignalsE2E, RealTimeSignalsEndThroughTheSafeEnd) {
  std::vector<int> signals;
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
  EndEachAtARandomMoment(signals);
}

// A shell loop around the program stops on Ctrl+C, as it does for other tools: bash goes on with
// its loop when its child merely exits with 130.
TEST(EndingSignalsE2E, CtrlCStopsAShellLoopAroundTheProgram) {
  ProgramDir d;
  PtySession s("/bin/bash",
               {"-c",
                "for i in 1 2; do ./vemko --port=sim --sim-chip=1051 -PIEW; done; "
                "echo the loop went on"},
               d.path());
  ASSERT_TRUE(s.WaitFor([&] { return PercentAfter(s, "Programming MCU") >= 5; })) << s.ScreenText();
  s.Send("\x03");
  EXPECT_EQ(s.WaitExit(), 128 + SIGINT) << s.ScreenText();
  std::string screen = s.ScreenText();
  EXPECT_EQ(screen.find("the loop went on"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Program parameters", screen.find("ended by")), std::string::npos)
      << "a second run started:\n"
      << screen;
}

// A signal ignored by the starter stays ignored: the run goes on to its end.
TEST(EndingSignalsE2E, ASignalIgnoredAtStartStaysIgnored) {
  ProgramDir d;
  PtySession s("/bin/sh", {"-c", "trap '' USR1; exec ./vemko --port=sim --sim-chip=1051 -PIEW"},
               d.path());
  ASSERT_TRUE(s.WaitFor([&] { return PercentAfter(s, "Programming MCU") >= 5; })) << s.ScreenText();
  s.Signal(SIGUSR1);
  EXPECT_EQ(s.WaitExit(), 0) << s.ScreenText();
  EXPECT_TRUE(s.WaitForScreenText("Programming MCU ***************100%")) << s.ScreenText();
}

// With stdout not a terminal, the open line is ended before the reason goes to stderr.
TEST(EndingSignalsE2E, PlainOutputGetsItsLineEnded) {
  ProgramDir d;
  // The signal is to come in the middle of the programming, whose line a file gets only as a
  // whole: the shell waits (RunVemko's bound ends it) for the chip's state file to hold the
  // first programmed bytes, which it does a quarter of a second into the programming.
  RunResult r = RunVemko("/bin/sh",
                         {"-c",
                          "./vemko --port=sim --quiet --sim-chip=1051 --sim-state=chip.sim "
                          "--sim-log=board.log -PIEW >out.txt & "
                          "until grep -qs '^0000: 00' chip.sim; do :; done; kill -TERM $!; "
                          "wait $!; echo \"status $?\" >&2; cat out.txt"},
                         d.path());
  EXPECT_NE(r.out.find("\nEEprom emptyProgramming MCU "), std::string::npos) << r.out;
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.back(), '\n') << r.out;
  // The zero image is written: said before the E, and then the end.
  EXPECT_EQ(r.err.rfind("vemko: warning: W with no image loaded: the chip gets 1024 bytes of 00\n"
                        "vemko: ended by SIGTERM; the board was powered down\n",
                        0),
            0u)
      << r.err;
  EXPECT_NE(r.err.find("status 143\n"), std::string::npos) << r.err;
  EXPECT_NE(d.Read("board.log").find("\ncontrol 00\n"), std::string::npos);
}

// A write past the file-size limit fails like a full disk: error 101, the old file kept, no
// temporary file left beside it.
TEST(EndingSignalsE2E, FileSizeLimitIsAWriteError) {
  ProgramDir d;
  d.Write("out.bin", "old contents");
  RunResult r = RunVemko("/bin/sh",
                         {"-c",
                          "ulimit -f 1 && exec ./vemko --port=sim --sim-chip=4051 "
                          "--sim-log=board.log +out.bin -PIRS"},
                         d.path());
  EXPECT_EQ(r.code, 101) << r.err;
  EXPECT_NE(r.err.find("vemko: error 101: cannot write 'out.bin': File too large"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(d.Read("out.bin"), "old contents");
  RunResult ls = RunVemko("/bin/sh", {"-c", "ls -A"}, d.path());
  EXPECT_EQ(ls.out.find(".out.bin"), std::string::npos) << ls.out;
  EXPECT_NE(d.Read("board.log").find("\ncontrol 00\n"), std::string::npos);
}

// A crash keeps its default action: the status says SIGSEGV.
TEST(EndingSignalsE2E, ACrashKeepsItsDefaultAction) {
  ProgramDir d;
  PtySession s(d, {"--port=sim", "--sim-chip=1051", "-PIEW"});
  ASSERT_TRUE(s.WaitFor([&] { return PercentAfter(s, "Programming MCU") >= 5; })) << s.ScreenText();
  s.Signal(SIGSEGV);
  EXPECT_EQ(s.WaitExit(), 128 + SIGSEGV) << s.ScreenText();
  EXPECT_TRUE(s.Signaled());
}

// A crash does not wait for the guardian: with the guardian stopped, the program's own handler
// takes RST/VPP low, and the guardian, let go on afterwards, finds the board down already.
TEST(EndingSignalsE2E, ACrashPowersTheBoardDownWithoutTheGuardian) {
  ProgramDir d;
  PtySession s(d, {"--port=sim", "--sim-chip=1051", "--trace=t.log", "-PIEW"});
  ASSERT_TRUE(s.WaitFor([&] { return PercentAfter(s, "Programming MCU") >= 5; })) << s.ScreenText();
  const pid_t guardian = ChildNamed(s.Pid(), "vemko-guardian");
  ASSERT_GT(guardian, 0);
  ASSERT_EQ(::kill(guardian, SIGSTOP), 0);
  struct GoesOn {
    pid_t pid;
    ~GoesOn() { ::kill(pid, SIGCONT); }  // also when an assertion ends the test
  } goesOn{guardian};
  s.Signal(SIGSEGV);
  EXPECT_EQ(s.WaitExit(), 128 + SIGSEGV) << s.ScreenText();
  ASSERT_EQ(::kill(guardian, SIGCONT), 0);
  std::string trace;
  ASSERT_TRUE(s.PollFor([&] {
    trace = d.Read("t.log");
    return trace.find(" w control 00 Guardian\n") != std::string::npos;
  })) << trace.substr(trace.size() > 400 ? trace.size() - 400 : 0);
  const std::string_view controlRead = " r control ";
  const size_t read = trace.rfind(controlRead);
  ASSERT_NE(read, std::string::npos) << trace;
  const std::optional<unsigned> found =
      LeadingNumber<unsigned>(std::string_view(trace).substr(read + controlRead.size()), 16);
  if (!found) FAIL() << "no control value in the guardian's read: " << trace.substr(read);
  EXPECT_EQ(*found & 0x03, 0u) << "the guardian found RST/VPP as the program left it: "
                               << trace.substr(read);
}

}  // namespace
}  // namespace vemko::test
