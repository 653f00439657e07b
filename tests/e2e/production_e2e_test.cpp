// Two boards side by side, one program each, sharing one serial file and one log.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "file_bytes.h"
#include "pty_session.h"
#include "run_program.h"

namespace vemko::test {
namespace {

// Both processes take numbers from serial.txt and append to chips.jsonl while running
// concurrently, but each has its own board state file, so only the serial and log files are
// contended.
TEST(ProductionE2E, TwoBoardsAtOnceShareOneSerialFileAndOneLog) {
  ProgramDir d;
  d.Write("blinky.ihx", TestData("Blinky.ihx"));
  d.Write("serial.txt", "1000\n");
  constexpr int kChips = 4;
  RunResult runs[2];
  std::thread boards[2];
  for (int n = 0; n < 2; ++n) {
    // The answers for the next chip come from a pipe, as from a foot switch that types Enter.
    const std::string command = "yes '' | '" + d.Exe() + "' --port=sim --sim-state=board" +
                                std::to_string(n) +
                                ".sim --skip-ff --repeat=" + std::to_string(kChips) +
                                " --log=chips.jsonl --serial=0x7FC,4 --serial-file=serial.txt "
                                "'*blinky.ihx' -PLIEWV";
    // n and command are captured by value since both change or end before the thread does; runs
    // outlives the threads, and each writes only its own element.
    boards[n] = std::thread([&, n, command] {
      // A pipeline's exit status is that of its last command, so the code checked below is the
      // program's and not that of yes.
      runs[n] = RunVemko("/bin/sh", {"-c", command}, d.path());
    });
  }
  // Both runs must end before their results and the shared files are read.
  for (std::thread& t : boards) t.join();

  for (const RunResult& r : runs) {
    EXPECT_EQ(r.code, 0) << r.err;
    for (int chip = 1; chip <= kChips; ++chip)
      EXPECT_NE(r.err.find("vemko: chip " + std::to_string(chip) + ": passed"), std::string::npos)
          << r.err;
    // The 4 is spelled out here and has to follow kChips.
    EXPECT_NE(r.err.find("vemko: production: 4 chips, 4 passed, 0 failed"), std::string::npos)
        << r.err;
  }
  std::istringstream log(d.Read("chips.jsonl"));
  std::set<uint64_t> serials;
  int lines = 0;
  for (std::string line; std::getline(log, line); ++lines) {
    nlohmann::json j = nlohmann::json::parse(line);  // throws on a torn line
    EXPECT_EQ(j["result"], "passed");
    // insert reports false for a number already seen, so a serial given to both boards fails at
    // its log line.
    EXPECT_TRUE(serials.insert(j["serial"].get<uint64_t>()).second) << line;
  }
  EXPECT_EQ(lines, 2 * kChips);
  EXPECT_EQ(serials.size(), 2u * kChips);
  EXPECT_EQ(*serials.begin(), 1000u);
  // Eight distinct numbers from 1000 to 1007 leave no room for a gap; the serial file then holds
  // the next one, 1008.
  EXPECT_EQ(*serials.rbegin(), 1000u + 2 * kChips - 1);
  EXPECT_EQ(d.Read("serial.txt"), std::to_string(1000 + 2 * kChips) + "\n");
}

TEST(ProductionE2E, RefusalsAtTheStartEndWith64) {
  ProgramDir d;
  // Each list needs at least three entries, because args[2] labels the failures.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--port=sim", "--repeat", "*x.bin"},
        std::vector<std::string>{"--port=sim", "--repeat", "*/dev/stdin", "-PLW"},
        std::vector<std::string>{"--port=sim", "--lock=maybe", "-PX"}}) {
    RunResult r = RunVemko(d.Exe(), args, d.path());
    EXPECT_EQ(r.code, 64) << args[2];
    EXPECT_EQ(r.out, "") << args[2];
    // rfind with position 0 matches only at the start, so the refusal must be the first thing on
    // the error stream.
    EXPECT_EQ(r.fullErr.rfind("vemko: --", 0), 0u) << r.fullErr;
  }
  // The options are well formed here, but the log's folder does not exist: that ends with 1
  // instead of 64, still before any output.
  RunResult r =
      RunVemko(d.Exe(), {"--port=sim", "--log=" + d.File("no/such/dir.jsonl"), "-PI"}, d.path());
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("no/such/dir.jsonl"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

// Answers from a Windows terminal or a serial foot switch end their lines with CR LF; a stream
// without line breaks is no answer at all and ends the run instead of filling the memory.
TEST(ProductionE2E, AnswersEndedByCrLfAndAStreamWithoutLineBreaks) {
  ProgramDir d;
  const std::string run = std::string("'").append(d.Exe()).append("' --port=sim --repeat -PI");
  RunResult crlf =
      RunVemko("/bin/sh", {"-c", std::string("printf '\\r\\nq\\r\\n' | ").append(run)}, d.path());
  EXPECT_EQ(crlf.code, 0) << crlf.err;
  EXPECT_NE(crlf.err.find("vemko: production: 2 chips, 2 passed, 0 failed"), std::string::npos)
      << crlf.err;
  RunResult zero =
      RunVemko("/bin/sh", {"-c", std::string(run).append(" < /dev/zero")}, d.path(), 20);
  EXPECT_EQ(zero.code, 0) << zero.err;
  EXPECT_NE(zero.err.find("vemko: production: an answer line longer than 4096 bytes ends the "
                          "run\nvemko: production: 1 chip, 1 passed, 0 failed\n"),
            std::string::npos)
      << zero.err;
}

// The foreground colour of the row that shows text, at its first column; -2 when no row does.
int RowColor(const PtySession& s, const std::string& text) {
  for (int row = 1; row <= s.Rows(); ++row)
    if (s.RowText(row).find(text) != std::string::npos) return s.Colors(1, row).fg;
  return -2;
}

// On a terminal the operator tells a chip's result by its colour; a pipe and NO_COLOR get
// plain lines, and --color=always wins over NO_COLOR.
TEST(ProductionE2E, AChipsResultIsColouredOnATerminal) {
  ProgramDir d;
  {
    PtySession s(d, {"--port=sim", "--repeat", "-PI"});
    ASSERT_TRUE(s.WaitForScreenText("press Enter")) << s.ScreenText();
    EXPECT_EQ(RowColor(s, "vemko: chip 1: passed (1 passed, 0 failed)"), 2) << s.ScreenText();
    EXPECT_EQ(RowColor(s, "vemko: Switch the board off"), -1);
    s.Send("q\n");
    EXPECT_EQ(s.WaitExit(), 0) << s.ScreenText();
    EXPECT_EQ(RowColor(s, "vemko: production: 1 chip"), -1);
  }
  {
    PtySession s(d, {"--port=sim", "--sim-chip=none", "--repeat=1", "--bell", "-PI"});
    EXPECT_EQ(s.WaitExit(), 1) << s.ScreenText();
    EXPECT_EQ(RowColor(s, "vemko: chip 1: failed at I"), 1) << s.ScreenText();
    EXPECT_NE(s.RawBytes().find("\x1b[0m\r\n\a"), std::string::npos);
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--port=sim", "--repeat=1", "-PI"},
        std::vector<std::string>{"--port=sim", "--repeat=1", "--color=auto", "-PI"}}) {
    PtySession s(d, args, PtyOptions().Env("NO_COLOR=1"));
    EXPECT_EQ(s.WaitExit(), 0) << s.ScreenText();
    EXPECT_EQ(RowColor(s, "vemko: chip 1: passed"), -1) << s.ScreenText();
    EXPECT_EQ(s.RawBytes().find("\x1b[32m"), std::string::npos);
  }
  {
    PtySession s(d, {"--port=sim", "--repeat=1", "--color", "always", "-PI"},
                 PtyOptions().Env("NO_COLOR=1"));
    EXPECT_EQ(s.WaitExit(), 0) << s.ScreenText();
    EXPECT_EQ(RowColor(s, "vemko: chip 1: passed"), 2) << s.ScreenText();
  }
  RunResult piped = RunVemko(d.Exe(), {"--port=sim", "--repeat=1", "-PI"}, d.path());
  EXPECT_EQ(piped.code, 0);
  EXPECT_NE(piped.err.find("vemko: chip 1: passed (1 passed, 0 failed)\n"), std::string::npos)
      << piped.err;
  EXPECT_EQ(piped.fullErr.find('\x1b'), std::string::npos) << piped.fullErr;
}

// A port that cannot be used is no fault of the chip: the run ends without asking for another.
TEST(ProductionE2E, APortThatIsNotThereEndsTheRunAtTheFirstChip) {
  ProgramDir d;
  RunResult r = RunVemko(d.Exe(), {"--port=/dev/parport-none", "--repeat", "-PI"}, d.path());
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("vemko: chip 1: failed at I: "), std::string::npos) << r.err;
  // The prompt for the next chip must be absent, as --repeat without a count would otherwise go
  // on.
  EXPECT_EQ(r.err.find("Switch the board off"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("vemko: production: 1 chip, 0 passed, 1 failed"), std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace vemko::test
