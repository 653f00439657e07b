// --erase=auto and --update run by the real program on the simulated board, counted in the
// board's log file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "file_bytes.h"
#include "run_program.h"

namespace vemko::test {
namespace {

// The log's line of programming pulses by kind.
std::string PulsesLine(const std::string& log) {
  size_t p = log.find("\nprogram ");
  return p == std::string::npos ? "" : log.substr(p + 1, log.find('\n', p + 1) - p - 1);
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

TEST(SparedWorkE2E, ABlankChipIsNotErasedAndAProgrammedOneNotWrittenAgain) {
  ProgramDir d;
  d.Write("Blinky.ihx", TestData("Blinky.ihx"));
  const std::vector<std::string> sim = {"--port=sim", "--sim-state=chip.sim", "--sim-log=board.log",
                                        "--skip-ff"};
  auto run = [&](std::vector<std::string> options, const char* letters) {
    std::vector<std::string> args = sim;
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"*Blinky.ihx", letters});
    return RunVemko(d.Exe(), args, d.path());
  };

  // Without an I the chip's size may be the settings', without a V a chip that took nothing
  // goes unseen: refused before the board is touched.
  for (const char* letters : {"-PLEWV", "-PLIEW"}) {
    RunResult refused = run({"--erase=auto"}, letters);
    EXPECT_EQ(refused.code, 64) << letters;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err.rfind("vemko: --erase=auto: the E in '", 0), 0u) << refused.err;
    EXPECT_FALSE(Exists(d.File("board.log")));
    EXPECT_FALSE(Exists(d.File("chip.sim")));
  }

  RunResult blank = run({"--erase=auto", "--update"}, "-PLIEWV");
  EXPECT_EQ(blank.code, 0) << blank.err;
  EXPECT_EQ(blank.out.find("Deleting all data from MCU"), std::string::npos) << blank.out;
  EXPECT_NE(blank.out.find("EEprom emptyProgramming MCU"), std::string::npos) << blank.out;
  // Among the lines of what was read and loaded.
  EXPECT_NE(("\n" + blank.err).find("\nvemko: erase: chip already blank, not erased\n"),
            std::string::npos)
      << blank.err;
  EXPECT_EQ(PulsesLine(d.Read("board.log")), "program 149 erase 0 lock1 0 lock2 0");

  RunResult held = run({"--update", "--log=chips.jsonl"}, "-PLIEWV");
  EXPECT_EQ(held.code, 0) << held.err;
  EXPECT_EQ(AfterEcho(held.out),
            "\nLoading file Blinky.ihx *************** 100%\n\n"
            "Verify contents ***************100%Contents MATCH\n");
  EXPECT_NE(("\n" + held.err)
                .find("\nvemko: update: chip already holds the image; not erased, not written\n"),
            std::string::npos)
      << held.err;
  EXPECT_EQ(PulsesLine(d.Read("board.log")), "program 0 erase 0 lock1 0 lock2 0");
  EXPECT_NE(d.Read("chips.jsonl").find(R"("steps":"LIEWV","spared":"EW","result":"passed")"),
            std::string::npos)
      << d.Read("chips.jsonl");

  // Without the options, the same words on the same chip erase and write as always.
  RunResult always = run({}, "-PLIEWV");
  EXPECT_EQ(always.code, 0) << always.err;
  EXPECT_NE(always.out.find("Deleting all data from MCU"), std::string::npos);
  EXPECT_EQ(PulsesLine(d.Read("board.log")), "program 149 erase 1 lock1 0 lock2 0");
}

}  // namespace
}  // namespace vemko::test
