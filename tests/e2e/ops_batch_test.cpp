// The chip letters of the batch face, run by the real program on the simulated board with the
// chip kept in a state file between runs.
#include <gtest/gtest.h>

#include "file_bytes.h"
#include "run_program.h"

namespace vemko::test {
namespace {

// What follows the banner (title and two notice lines).
std::string AfterBanner(const std::string& out) {
  size_t p = 0;
  for (int i = 0; i < 5 && p != std::string::npos; ++i) p = out.find('\n', p) + 1;
  return out.substr(p);
}

const std::string kBar = "***************";

TEST(OpsBatchE2E, ProgramThenVerifyInALaterRun) {
  ProgramDir d;
  const std::string state = "--sim-state=" + d.File("chip.sim");
  RunResult first = RunVemko(d.Exe(), {"--port=sim", state, "-PIEWV"}, d.path());
  EXPECT_EQ(first.code, 0);
  EXPECT_EQ(AfterBanner(first.out),
            "Program parameters :\n-PIEWV  \n"
            "\n"
            "Deleting all data from MCU\n"
            "Blank check " +
                kBar +
                " 100%\n"
                "EEprom emptyProgramming MCU " +
                kBar +
                "100%\n"
                "Verify contents " +
                kBar + "100%Contents MATCH\n");
  EXPECT_EQ(first.err, "");

  // The chip now holds the zero image; a blank chip would not match it.
  RunResult again = RunVemko(d.Exe(), {"--port=sim", state, "-PV"}, d.path());
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(AfterBanner(again.out),
            "Program parameters :\n-PV  \n\nVerify contents " + kBar + "100%Contents MATCH\n");

  RunResult blank =
      RunVemko(d.Exe(), {"--port=sim", "--sim-state=" + d.File("new.sim"), "-PV"}, d.path());
  EXPECT_EQ(blank.code, 1);
  EXPECT_EQ(AfterBanner(blank.out),
            "Program parameters :\n-PV  \n\nVerify contents " + kBar + "100% Verify error !!! \n");
  EXPECT_EQ(blank.err, "vemko: verify: first difference at 0x0000: image 00, chip FF\n");
}

TEST(OpsBatchE2E, ChipThatNeverGetsReady) {
  ProgramDir d;
  RunResult r = RunVemko(d.Exe(), {"--port=sim", "--sim-fault=busy", "-PW"}, d.path());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(AfterBanner(r.out),
            "Program parameters :\n-PW  \nProgramming MCU \n! MCU not responding !\n");
}

// A chip at the data sheet's slowest write cycle is waited for, byte after byte.
TEST(OpsBatchE2E, ASlowChipProgramsAndVerifies) {
  ProgramDir d;
  d.Write("blinky.bin", ReadBytes(TestData("Blinky.bin")));
  RunResult r = RunVemko(d.Exe(),
                         {"--port=sim", "--sim-chip=1051", "--sim-fault=slow:2000",
                          "--sim-log=" + d.File("board.log"), "*blinky.bin", "-PLIEWV"},
                         d.path());
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Programming MCU " + kBar + "100%\nVerify contents " + kBar +
                       "100%Contents MATCH\n"),
            std::string::npos)
      << r.out;
  std::string log = d.Read("board.log");
  EXPECT_NE(log.find("\nprogram 1024 erase 1 "), std::string::npos) << log;
  EXPECT_NE(log.find("\nviolations 0\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace vemko::test
