// --trace=FILE on the built program: every line of the format, in time order, from the first
// PowerUp to the safe end; to /dev/stderr too; after kill -9 ended by the guardian's lines.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <sstream>

#include "pty_session.h"
#include "run_program.h"

namespace vemko::test {
namespace {

constexpr char kHeader[] =
    "# vemko port trace 1: microseconds, r or w, register, value (hex), line sequence";

// Every line after the header well formed (an access a kill cut short marked as attempted) and no
// earlier than the one before; the sequences seen.
::testing::AssertionResult WellFormed(const std::string& trace, std::string* sequences = nullptr) {
  static const std::regex line(
      R"(^(\d+) [rw] (data|status|control) ([0-9A-F]{2}|--) (\w+|-)( \+\d+| attempted)?$)");
  std::istringstream in(trace);
  std::string l;
  if (!std::getline(in, l) || l != kHeader) return ::testing::AssertionFailure() << "header: " << l;
  unsigned long long last = 0;
  int n = 0;
  while (std::getline(in, l)) {
    std::smatch m;
    if (!std::regex_match(l, m, line)) return ::testing::AssertionFailure() << "line: " << l;
    unsigned long long t = std::stoull(m[1]);
    if (t < last) return ::testing::AssertionFailure() << "time goes back at: " << l;
    last = t;
    if (sequences &&
        sequences->find(std::string(" ").append(m[4].str()).append(" ")) == std::string::npos)
      *sequences += m[4].str() + " ";
    ++n;
  }
  if (trace.empty() || trace.back() != '\n') return ::testing::AssertionFailure() << "torn end";
  return ::testing::AssertionSuccess() << n << " lines";
}

std::string LastLines(const std::string& text, int n) {
  size_t at = text.size();
  for (int i = 0; i <= n && at != std::string::npos && at > 0; ++i) at = text.rfind('\n', at - 1);
  return at == std::string::npos ? text : text.substr(at + 1);
}

TEST(TraceE2E, ABatchRunFromPowerUpToTheSafeEnd) {
  ProgramDir d;
  RunResult r =
      RunVemko(d.Exe(), {"--port=sim", "--sim-chip=1051", "--trace=t.log", "-PIEWV"}, d.path());
  EXPECT_EQ(r.code, 0) << r.err;
  std::string trace = d.Read("t.log");
  std::string sequences = " ";
  EXPECT_TRUE(WellFormed(trace, &sequences));
  for (const char* name : {"PowerUp", "IdentifyMcu", "ChipErase", "ShiftOutByte", "PulseProg",
                           "WaitReady", "NextAddress", "ShiftInByte", "PowerOff", "SafeEnd"})
    EXPECT_NE(sequences.find(std::string(" ") + name + " "), std::string::npos) << name;
  EXPECT_NE(trace.find(" w control 03 ProgramMcu\n"), std::string::npos) << "12 V on";
  EXPECT_NE(LastLines(trace, 1).find(" w control 00 SafeEnd"), std::string::npos)
      << LastLines(trace, 4);
}

TEST(TraceE2E, ToStderrOrRefused) {
  ProgramDir d;
  RunResult r =
      RunVemko(d.Exe(), {"--port=sim", "--quiet", "--trace=/dev/stderr", "-PI"}, d.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err.rfind(kHeader, 0), 0u) << r.err;
  EXPECT_TRUE(WellFormed(r.err));

  r = RunVemko(d.Exe(), {"--port=sim", "--trace=nodir/t.log", "-PI"}, d.path());
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.err, "vemko: error 3: cannot open the trace file '" + d.path() +
                       "/nodir/t.log': No such file or directory\n");
  EXPECT_EQ(r.out, "") << "nothing done";
}

// A trace cut short by the file-size limit is said, and the run does not end as a success.
TEST(TraceE2E, ATraceThatCannotBeWrittenFailsTheRun) {
  ProgramDir d;
  RunResult r = RunVemko(
      "/bin/bash",
      {"-c", "ulimit -f 8; ./vemko --port=sim --quiet --sim-chip=1051 --trace=t.log -PIEWV"},
      d.path());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "vemko: warning: W with no image loaded: the chip gets 1024 bytes of 00\n"
            "vemko: cannot write the trace file '" +
                d.path() + "/t.log': File too large\n");
  EXPECT_NE(r.out.find("Contents MATCH"), std::string::npos) << "the work itself was done";
}

// Killed where no handler runs: what the program had collected is written out by the guardian,
// which ends the trace with its own safe state.
TEST(TraceE2E, SurvivesKill9) {
  ProgramDir d;
  PtySession s(d,
               {"--port=sim", "--sim-chip=1051", "--sim-log=board.log", "--trace=t.log", "-PIEWV"});
  ASSERT_TRUE(s.WaitForScreenText("Programming MCU")) << s.ScreenText();
  s.Signal(SIGKILL);
  EXPECT_EQ(s.WaitExit(), 128 + SIGKILL);
  std::string trace;
  ASSERT_TRUE(s.PollFor([&] {
    trace = d.Read("t.log");
    return trace.find(" Guardian\n") != std::string::npos;
  })) << LastLines(trace, 4);
  EXPECT_TRUE(WellFormed(trace));
  std::string end = LastLines(trace, 2);
  EXPECT_NE(end.find(" r control "), std::string::npos) << end;
  EXPECT_NE(end.find(" w control 00 Guardian\n"), std::string::npos) << end;
}

}  // namespace
}  // namespace vemko::test
