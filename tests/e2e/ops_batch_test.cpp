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
  RunResult first = RunVemko(d.Exe(), {"--port=sim", "--quiet", state, "-PIEWV"}, d.path());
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
  EXPECT_EQ(first.err, "vemko: warning: W with no image loaded: the chip gets 2048 bytes of 00\n")
      << "said before the E";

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
  EXPECT_EQ(blank.err,
            "vemko: verify: first difference at 0x0000: image 00, chip FF\n"
            "vemko: verify: 2048 bytes differ in 1 range: 0x0000-0x07FF\n"
            "vemko: verify: 16384 bits read 1 where the image has 0 (not programmed: programming "
            "failed, or a write-locked chip)\n");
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
  d.Write("blinky.bin", TestData("Blinky.bin"));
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
  EXPECT_EQ(ProgramViolations(log), "") << log;
}

// --skip-ff gives write cycles only to the bytes that are not FF, and the chip ends up the same.
TEST(OpsBatchE2E, SkipFfProgramsOnlyTheBytesThatAreNotFf) {
  ProgramDir d;
  d.Write("blinky.ihx", TestData("Blinky.ihx"));
  std::string code = TestData("Blinky.bin");
  ASSERT_FALSE(code.empty());
  size_t notFf = 0;
  for (char c : code) notFf += static_cast<uint8_t>(c) != 0xFF;
  RunResult run[2];
  for (int skip : {0, 1}) {
    std::string n = std::to_string(skip);
    std::vector<std::string> args = {"--port=sim", "--sim-state=" + d.File("chip" + n + ".sim"),
                                     "--sim-log=" + d.File("board" + n + ".log"), "*blinky.ihx",
                                     "-PLEWV"};
    if (skip) args.insert(args.begin(), "--skip-ff");
    run[skip] = RunVemko(d.Exe(), args, d.path());
    EXPECT_EQ(run[skip].code, 0) << run[skip].out << run[skip].err;
    std::string log = d.Read("board" + n + ".log");
    EXPECT_NE(log.find("\nprogram " + std::to_string(skip ? notFf : 2048) + " erase 1 "),
              std::string::npos)
        << log;
  }
  EXPECT_EQ(run[1].out, run[0].out);
  EXPECT_NE(run[1].out.find("Contents MATCH"), std::string::npos) << run[1].out;
  EXPECT_EQ(d.Read("chip1.sim"), d.Read("chip0.sim"));
  EXPECT_NE(d.Read("chip1.sim").find("0000: 02 00 06 02"), std::string::npos);
}

}  // namespace
}  // namespace vemko::test
