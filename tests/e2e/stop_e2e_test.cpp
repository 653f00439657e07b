// Ctrl+Z (SIGTSTP) never stops the program with the board powered: it takes effect once the
// current operation has powered the board down, and the program goes on when continued. The
// program runs as a job of a shell with job control, as from a terminal (a process group without
// one is never stopped). The moments come from a fixed seed, VEMKO_TEST_SEED to choose another.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "board/sim_state.h"
#include "proc_status.h"
#include "pty_session.h"
#include "run_program.h"

namespace vemko::test {
namespace {

constexpr int kChipSize = 1024;

unsigned Seed() {
  const char* s = std::getenv("VEMKO_TEST_SEED");
  return s && *s ? static_cast<unsigned>(std::strtoul(s, nullptr, 0)) : 20261224u;
}

// The shell runs the program in the background of its job control; wait returns when the job
// stops, and the shell then waits for a line before it waits for the end and says how it ended.
// A shell that has not yet seen the job continue (a loaded machine) reports it stopped again
// (148), so it waits until the job has really ended.
std::string JobScript(const std::string& words) {
  return "set -m; ./vemko " + words +
         " & P=$!; wait $P; read x; while wait $P; s=$?; [ $s -eq 148 ]; do :; done; "
         "echo \"status $s\"";
}

// Where a batch -PIEWV is stopped: in the erase wait, or at a percentage of programming.
struct Moment {
  bool inErase;
  int percent;
  std::string Name(unsigned seed) const {
    return std::string(inErase ? "in the erase wait" : "while programming at ") +
           (inErase ? "" : std::to_string(percent) + "%") +
           ", VEMKO_TEST_SEED=" + std::to_string(seed);
  }
  // The program pid, run in s, is there; a stop before the board is powered for the erase would
  // rightly come at once.
  bool Reached(PtySession& s, pid_t pid) const {
    if (!inErase) return s.WaitFor([&] { return PercentAfter(s, "Programming MCU") >= percent; });
    return s.WaitForScreenText("Deleting all data from MCU") &&
           s.PollFor([&] { return HoldsTerminalStops(pid); });
  }
};

// Runs body for a stop in the erase wait and one at a random percentage of programming.
void ForEachMoment(const std::function<void(const Moment&, std::mt19937&)>& body) {
  const unsigned seed = Seed();
  std::mt19937 rng(seed);
  for (bool inErase : {true, false}) {
    const Moment moment{inErase, 1 + static_cast<int>(rng() % 90)};
    SCOPED_TRACE(moment.Name(seed));
    body(moment, rng);
  }
}

TEST(StopE2E, CtrlZInABatchRunStopsOnlyOnceTheBoardIsDown) {
  ForEachMoment([](const Moment& moment, std::mt19937& rng) {
    ProgramDir d;
    SimChipState old;
    old.chip = SimChip::C1051;
    for (int a = 0; a < kChipSize; ++a) old.flash[a] = static_cast<uint8_t>(rng() | 1);
    d.Write("chip.sim", FormatSimState(old));
    PtySession s("/bin/bash",
                 {"-c", JobScript("--port=sim --sim-state=chip.sim --sim-log=board.log -PIEWV")},
                 d.path());
    pid_t pid = -1;
    ASSERT_TRUE(s.PollFor([&] { return (pid = ChildNamed(s.Pid(), "vemko")) > 0; }));
    ASSERT_TRUE(moment.Reached(s, pid)) << s.ScreenText();
    ::kill(pid, SIGTSTP);
    ASSERT_TRUE(s.PollFor([&] { return StateOf(pid) == 'T'; })) << s.ScreenText();

    // Stopped after the operation under way powered the board down, which saved the chip whole:
    // erased, or programmed to its last byte (the image is all zeros).
    SimChipState now;
    std::string error;
    ASSERT_TRUE(ParseSimState(d.Read("chip.sim"), now, error)) << error;
    for (int a = 0; a < kChipSize; ++a)
      ASSERT_EQ(now.flash[a], moment.inErase ? 0xFF : 0x00) << "byte " << a << " when stopped";

    ::kill(pid, SIGCONT);
    s.Send("\r");
    ASSERT_TRUE(s.WaitForScreenText("status 0")) << s.ScreenText();
    EXPECT_NE(s.ScreenText().find("Contents MATCH"), std::string::npos) << s.ScreenText();
    std::string log = d.Read("board.log");
    EXPECT_NE(log.find("\ncontrol 00\nvpp off\n"), std::string::npos) << log;
    EXPECT_EQ(ProgramViolations(log), "") << log;
  });
}

// SIGSTOP cannot be caught: the guardian sees the program stopped with the board powered and
// powers it down (the board's log, written by the guardian, says so while the program is still
// stopped); continued, the step fails at once and the board stays down.
TEST(StopE2E, SigstopWithTheBoardPoweredTakesItDownAndFailsTheStep) {
  ForEachMoment([](const Moment& moment, std::mt19937&) {
    ProgramDir d;
    PtySession s(d, {"--port=sim", "--sim-log=board.log", "-PIEWV"});
    ASSERT_TRUE(moment.Reached(s, s.Pid())) << s.ScreenText();
    s.Signal(SIGSTOP);
    ASSERT_TRUE(s.PollFor([&] { return StateOf(s.Pid()) == 'T'; })) << s.ScreenText();
    std::string log;
    ASSERT_TRUE(s.PollFor([&] {
      log = d.Read("board.log");
      return log.find("\ntaken-down 1\n") != std::string::npos;
    })) << "no power-down under the stopped program:\n"
        << log;
    EXPECT_NE(log.find("\ncontrol 00\nvpp off\n"), std::string::npos) << log;
    EXPECT_EQ(StateOf(s.Pid()), 'T') << "the board was taken down while the program was stopped";
    const size_t on = log.find("\nvpp-switched-on ");
    ASSERT_NE(on, std::string::npos) << log;
    const std::string timesOn = log.substr(on, log.find('\n', on + 1) - on + 1);

    s.Signal(SIGCONT);
    EXPECT_EQ(s.WaitExit(), 1) << s.ScreenText();
    // The line as it wraps at 80 columns.
    EXPECT_NE(s.ScreenText().find("vemko: error: the program was stopped with the board powered; "
                                  "the board was powe"),
              std::string::npos)
        << s.ScreenText();
    EXPECT_EQ(s.ScreenText().find("Blank check error"), std::string::npos) << s.ScreenText();
    EXPECT_EQ(s.ScreenText().find("Contents MATCH"), std::string::npos) << s.ScreenText();
    log = d.Read("board.log");
    EXPECT_NE(log.find("\ncontrol 00\nvpp off\n"), std::string::npos) << log;
    EXPECT_NE(log.find(timesOn), std::string::npos) << "12 V on again after the stop:\n" << log;
    // A pulse the power-down cut short is the only breach of the rules.
    std::string violations = ProgramViolations(log);
    for (size_t at = 0; (at = violations.find("violation LinesChangedDuringPulse ")) == 0;)
      violations.erase(0, violations.find('\n') + 1);
    EXPECT_EQ(violations, "") << log;
  });
}

// A SIGCONT also comes to a program that was never stopped (a shell's fg of a job running in the
// background, or after bg): with the board powered it fails no step.
TEST(StopE2E, AContinueWithoutAStopFailsNoStep) {
  ForEachMoment([](const Moment& moment, std::mt19937&) {
    ProgramDir d;
    PtySession s(d, {"--port=sim", "--sim-log=board.log", "-PIEWV"});
    ASSERT_TRUE(moment.Reached(s, s.Pid())) << s.ScreenText();
    s.Signal(SIGCONT);
    EXPECT_EQ(s.WaitExit(), 0) << s.ScreenText();
    EXPECT_NE(s.ScreenText().find("Contents MATCH"), std::string::npos) << s.ScreenText();
    EXPECT_EQ(s.ScreenText().find("stopped with the board powered"), std::string::npos)
        << s.ScreenText();
    const std::string log = d.Read("board.log");
    EXPECT_NE(log.find("\ntaken-down 0\n"), std::string::npos) << log;
    EXPECT_EQ(ProgramViolations(log), "") << log;
  });
}

// In the full-screen face the same stop ends F4 with a box that says why; the next F4 erases.
TEST(StopE2E, SigstopInTheFullScreenFaceIsSaidInABox) {
  ProgramDir d;
  PtySession s(d, {"--port=sim", "--sim-log=board.log"});
  ASSERT_TRUE(s.WaitForText(25, "Alt+X")) << s.ScreenText();
  s.Send("\x1bOS");  // F4
  // The status line is drawn before the board is powered for the erase.
  ASSERT_TRUE(s.WaitForText(25, "Deleting all data from MCU")) << s.ScreenText();
  ASSERT_TRUE(s.PollFor([&] { return HoldsTerminalStops(s.Pid()); })) << s.ScreenText();
  s.Signal(SIGSTOP);
  ASSERT_TRUE(s.PollFor([&] {
    return d.Read("board.log").find("\ntaken-down 1\n") != std::string::npos;
  })) << d.Read("board.log");
  s.Signal(SIGCONT);
  ASSERT_TRUE(s.WaitForScreenText("the program was stopped with the board powered; the"))
      << s.ScreenText();
  EXPECT_EQ(s.ScreenText().find("EEprom blank"), std::string::npos) << s.ScreenText();
  s.Send("\r");
  s.Send("\x1bOS");
  ASSERT_TRUE(s.WaitForScreenText("EEprom blank")) << s.ScreenText();
  s.Send("\r");
  s.Send("\x1bx");
  ASSERT_TRUE(s.WaitForScreenText("Leave program")) << s.ScreenText();
  s.Send("y");
  EXPECT_EQ(s.WaitExit(), 0);
}

// In the full-screen face the terminal is given back while stopped and taken again, the screen
// drawn anew, when the shell continues the program.
TEST(StopE2E, TheFullScreenFaceGivesTheTerminalBackWhileStopped) {
  ProgramDir d;
  PtySession s("/bin/bash",
               {"-c",
                "set -m; ./vemko --port=sim --sim-log=board.log & P=$!; fg %1 >/dev/null; "
                "while kill -0 $P 2>/dev/null; do echo 'is stopped'; read x; fg %1 >/dev/null; "
                "done; echo \"status $?\""},
               d.path());
  ASSERT_TRUE(s.WaitForText(25, "Alt+X")) << s.ScreenText();
  pid_t pid = ChildNamed(s.Pid(), "vemko");
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGTSTP);
  ASSERT_TRUE(s.WaitForScreenText("is stopped")) << s.ScreenText();
  EXPECT_FALSE(s.AltScreen());
  EXPECT_TRUE(s.EchoOn());
  EXPECT_TRUE(s.CursorVisible());

  s.Send("\r");  // the shell continues the program in the foreground
  ASSERT_TRUE(s.WaitFor([&] {
    return s.AltScreen() && s.RowText(25).find("Alt+X") != std::string::npos &&
           s.RowText(1).find("Vemko V2.5") != std::string::npos;
  })) << s.ScreenText();
  s.Send("\x1bx");
  ASSERT_TRUE(s.WaitForScreenText("Leave program")) << s.ScreenText();
  s.Send("y");
  ASSERT_TRUE(s.WaitForScreenText("status 0")) << s.ScreenText();
}

}  // namespace
}  // namespace vemko::test
