// Ctrl+C, SIGTERM and SIGHUP (sent, or from the terminal closing) at random moments of a chip
// run on the real clock, in a pseudo-terminal: the program ends with 128 + signal through its
// safe end (the simulated board's log, written as the port is let go, shows it powered down), the
// terminal is given back, and the chip's state file is whole: the old contents, or the erased chip
// programmed from address 0 up to some address. A moment in the erase wait comes once the board
// is powered for the erase. The moments come from a fixed seed, so that every run tries the same
// ones; VEMKO_TEST_SEED tries others.
#include <gtest/gtest.h>
#include <poll.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <random>
#include <string>
#include <string_view>

#include "board/sim_state.h"
#include "proc_status.h"
#include "pty_session.h"
#include "run_program.h"
#include "test_seed.h"

namespace vemko::test {
namespace {

// The smallest chip keeps the runs short; identification sets the chip size.
constexpr int kChipSize = 1024;

struct Ending {
  const char* name;
  int sig;
  bool hangup;  // the terminal closed: SIGHUP with no terminal left to give back
};
const Ending kEndings[] = {{"Ctrl+C", SIGINT, false},
                           {"SIGTERM", SIGTERM, false},
                           {"SIGHUP", SIGHUP, false},
                           {"the terminal closed", SIGHUP, true}};

void End(PtySession& s, const Ending& e) {
  if (e.hangup)
    s.Hangup();
  else if (e.sig == SIGINT)
    s.Send("\x03");  // typed: the terminal sends SIGINT
  else
    s.Signal(e.sig);
}

// An AT89C1051 holding random bytes, as the state file keeps it.
SimChipState OldChip(std::mt19937& rng) {
  SimChipState chip;
  chip.chip = SimChip::C1051;
  for (int a = 0; a < kChipSize; ++a) chip.flash[a] = static_cast<uint8_t>(rng());
  return chip;
}

::testing::AssertionResult StateWhole(const std::string& text, const SimChipState& old,
                                      uint8_t imageByte) {
  SimChipState now;
  std::string error;
  if (!ParseSimState(text, now, error)) return ::testing::AssertionFailure() << error;
  if (now.chip != SimChip::C1051 || now.lock1 || now.lock2)
    return ::testing::AssertionFailure() << "chip type or lock bits changed";
  if (now.flash == old.flash) return ::testing::AssertionSuccess() << "old contents";
  int done = 0;
  while (done < kChipSize && now.flash[done] == imageByte) ++done;
  for (int a = done; a < kChipSize; ++a)
    if (now.flash[a] != 0xFF)
      return ::testing::AssertionFailure()
             << "neither the old contents nor programmed up to an address: byte " << a;
  return ::testing::AssertionSuccess() << "programmed up to " << done;
}

void ExpectSafelyEnded(PtySession& s, const ProgramDir& d, const Ending& e, const SimChipState& old,
                       uint8_t imageByte) {
  EXPECT_EQ(s.WaitExit(), 128 + e.sig) << s.ScreenText();
  std::string log = d.Read("board.log");
  EXPECT_NE(log.find("\ncontrol 00\nvpp off\n"), std::string::npos)
      << "no safe end in the board's log:\n"
      << log;
  EXPECT_EQ(log.find("violation VppLeftOn"), std::string::npos) << log;
  EXPECT_EQ(log.find("violation PulseWithoutVpp"), std::string::npos) << log;
  if (!e.hangup) {
    EXPECT_FALSE(s.AltScreen());
    EXPECT_TRUE(s.EchoOn());
    EXPECT_TRUE(s.CursorVisible());
  }
  EXPECT_TRUE(StateWhole(d.Read("chip.sim"), old, imageByte));
}

// Each ending in the erase wait and at a random percentage of programming.
TEST(SignalE2E, BatchRunEndsSafelyAtAnyMoment) {
  const unsigned seed = TestSeed();
  std::mt19937 rng(seed);
  for (const Ending& e : kEndings) {
    for (bool inErase : {true, false}) {
      int percent = 1 + static_cast<int>(rng() % 98);
      SCOPED_TRACE(std::string(e.name) + (inErase ? " in the erase wait" : " while programming") +
                   " at " + std::to_string(percent) + "%, seed " + std::to_string(seed) +
                   " (VEMKO_TEST_SEED)");
      ProgramDir d;
      SimChipState old = OldChip(rng);
      d.Write("chip.sim", FormatSimState(old));
      PtySession s(d, {"--port=sim", "--sim-state=chip.sim", "--sim-log=board.log", "-PIEWV"});
      ASSERT_TRUE(s.EchoOn());
      if (inErase)
        ASSERT_TRUE(s.WaitForScreenText("Deleting all data from MCU") && s.PollFor([&] {
          return HoldsTerminalStops(s.Pid());
        })) << s.ScreenText();
      else
        ASSERT_TRUE(s.WaitFor([&] { return PercentAfter(s, "Programming MCU") >= percent; }))
            << s.ScreenText();
      End(s, e);
      ExpectSafelyEnded(s, d, e, old, 0x00);  // the image is all zeros
    }
  }
}

// A 2 KB chip (until identified) at 0x378 in colour; F5 runs identification, erase and blank check,
// programming and verify, then shows the report; no messages, no lock, no leaving.
std::string F5Settings() {
  const char record[15] = {0x00, 0x08, 1, 0, 0x78, 0x03, 0, 1, 1, 1, 1, 0, 1, 0, 0};
  return std::string(record, sizeof record);
}

// Each ending in F5's erase wait, at a random percentage of its programming, and while the report
// waits for a key.
TEST(SignalE2E, FullScreenF5EndsSafelyAtAnyMoment) {
  const unsigned seed = TestSeed();
  std::mt19937 rng(seed);
  enum Moment { kErase, kProgramming, kReport };
  for (const Ending& e : kEndings) {
    for (Moment m : {kErase, kProgramming, kReport}) {
      int percent = 1 + static_cast<int>(rng() % 98);
      SCOPED_TRACE(std::string(e.name) + " at moment " + std::to_string(m) + ", " +
                   std::to_string(percent) + "%, seed " + std::to_string(seed) +
                   " (VEMKO_TEST_SEED)");
      ProgramDir d;
      d.Write("vemko.cfg", F5Settings());
      SimChipState old = OldChip(rng);
      d.Write("chip.sim", FormatSimState(old));
      PtySession s(d, {"--port=sim", "--sim-state=chip.sim", "--sim-log=board.log"});
      ASSERT_TRUE(s.WaitForText(25, "Alt+X")) << s.ScreenText();
      s.Send("\x1b[15~");  // F5
      // The zero image: its box first, then Enter goes on.
      ASSERT_TRUE(s.WaitForText(12, "F5 with no image loaded")) << s.ScreenText();
      s.Send("\r");
      if (m == kErase)
        ASSERT_TRUE(s.WaitForText(25, "Deleting all data from MCU") && s.PollFor([&] {
          return HoldsTerminalStops(s.Pid());
        })) << s.ScreenText();
      else if (m == kProgramming)
        ASSERT_TRUE(s.WaitFor([&] { return PercentAfter(s, "Programming") >= percent; }))
            << s.ScreenText();
      else
        ASSERT_TRUE(s.WaitForScreenText("Programming report")) << s.ScreenText();
      End(s, e);
      ExpectSafelyEnded(s, d, e, old, 0x00);  // the image is all zeros
      EXPECT_EQ(d.Read("vemko.cfg"), F5Settings()) << "settings written on a signal";
      if (m == kReport) {
        EXPECT_TRUE(StateWhole(d.Read("chip.sim"), old, 0x00));
        EXPECT_EQ(d.Read("chip.sim").find(" FF"), std::string::npos) << "not all programmed";
      }
    }
  }
}

// After kill -9 no handler runs: the guardian writes the board's log as it leaves the board, a
// moment after the program has gone.
std::string GuardianLog(const ProgramDir& d) {
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(PtySession::kTimeoutMs);
  std::string log;
  while ((log = d.Read("board.log")).empty() && std::chrono::steady_clock::now() < deadline)
    ::poll(nullptr, 0, 2);
  return log;
}

void ExpectGuardedEnd(PtySession& s, const ProgramDir& d, const SimChipState& old) {
  s.Signal(SIGKILL);
  EXPECT_EQ(s.WaitExit(), 128 + SIGKILL) << s.ScreenText();
  std::string log = GuardianLog(d);
  EXPECT_NE(log.find("\ncontrol 00\nvpp off\n"), std::string::npos)
      << "the board not powered down after kill -9:\n"
      << log;
  EXPECT_EQ(log.find("violation VppLeftOn"), std::string::npos) << log;
  EXPECT_TRUE(StateWhole(d.Read("chip.sim"), old, 0x00));
}

// Batch -PIEWV and full-screen F5, each killed in the erase wait and at random percentages of
// programming.
TEST(SignalE2E, Kill9LeavesTheBoardPoweredDown) {
  const unsigned seed = TestSeed();
  std::mt19937 rng(seed);
  for (bool fullScreen : {false, true}) {
    for (int round = 0; round < 4; ++round) {
      bool inErase = round == 0;
      int percent = 1 + static_cast<int>(rng() % 98);
      SCOPED_TRACE(std::string("kill -9 of ") + (fullScreen ? "F5" : "-PIEWV") +
                   (inErase ? " in the erase wait" : " while programming") + " at " +
                   std::to_string(percent) + "%, seed " + std::to_string(seed));
      ProgramDir d;
      SimChipState old = OldChip(rng);
      d.Write("chip.sim", FormatSimState(old));
      std::vector<std::string> args = {"--port=sim", "--sim-state=chip.sim", "--sim-log=board.log"};
      if (fullScreen)
        d.Write("vemko.cfg", F5Settings());
      else
        args.push_back("-PIEWV");
      PtySession s(d, args);
      if (fullScreen) {
        ASSERT_TRUE(s.WaitForText(25, "Alt+X")) << s.ScreenText();
        s.Send("\x1b[15~");  // F5
        // The zero image: its box first, then Enter goes on.
        ASSERT_TRUE(s.WaitForText(12, "F5 with no image loaded")) << s.ScreenText();
        s.Send("\r");
      }
      const char* label = fullScreen ? "Programming" : "Programming MCU";
      if (inErase) {
        ASSERT_TRUE(s.WaitForScreenText("Deleting all data from MCU") && s.PollFor([&] {
          return HoldsTerminalStops(s.Pid());
        })) << s.ScreenText();
      } else {
        ASSERT_TRUE(s.WaitFor([&] { return PercentAfter(s, label) >= percent; })) << s.ScreenText();
      }
      ExpectGuardedEnd(s, d, old);
      if (fullScreen) {
        EXPECT_EQ(d.Read("vemko.cfg"), F5Settings()) << "settings written after kill -9";
      }
    }
  }
}

}  // namespace
}  // namespace vemko::test
