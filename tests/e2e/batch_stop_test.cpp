// A batch run stops at its first failed step: nothing after it runs, no file is written over, and
// the exit code is 1.
#include <gtest/gtest.h>

#include <filesystem>

#include "file_bytes.h"
#include "run_program.h"

namespace vemko::test {
namespace {

TEST(BatchStopE2E, AReadFromAPortThatIsNotThereWritesNoBackup) {
  ProgramDir d;
  d.Write("backup.bin", "precious");
  RunResult r =
      RunVemko(d.Exe(), {"--port=/dev/vemko-no-such-port", "+backup.bin", "-PRS"}, d.path());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(d.Read("backup.bin"), "precious");
  EXPECT_EQ(AfterEcho(r.out), "");
  EXPECT_EQ(r.err,
            "vemko: cannot open /dev/vemko-no-such-port: no such device (is the ppdev module "
            "loaded? modprobe ppdev); or use --port=sim to try the simulated board\n"
            "vemko: batch stopped: R failed\n");
}

// A refused image stops the run before the chip is erased or programmed.
TEST(BatchStopE2E, ARefusedLoadLeavesTheChipAlone) {
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
    bool onStderr;  // an added refusal, not the console's own line
  } cases[] = {
      {"big.bin", std::string(4097, '\x42'), "File size not approperiate (>4KB)", false},
      {"bad.ihx", ":0100000002FC\n:00000001FF\n", "vemko: error: bad.ihx: Intel HEX checksum",
       true},
      {"high.ihx", ":01100000AA45\n:00000001FF\n", "File size not approperiate (>4KB)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramDir d;
    d.Write(c.name, c.bytes);
    RunResult r = RunVemko(
        d.Exe(), {"--port=sim", "--sim-state=chip.sim", std::string("*") + c.name, "-PLEWV"},
        d.path());
    EXPECT_EQ(r.code, 1);
    std::string tail = AfterEcho(r.out);
    EXPECT_NE((c.onStderr ? r.err : tail).find(c.message), std::string::npos) << tail << r.err;
    EXPECT_EQ(tail.find("Deleting"), std::string::npos) << tail;
    EXPECT_TRUE(r.err.ends_with("vemko: batch stopped: L failed\n")) << r.err;
    EXPECT_EQ(tail.find("Batch stopped"), std::string::npos) << tail;
    EXPECT_EQ(tail.find("MATCH"), std::string::npos);
  }
}

// The batch face cannot ask whether to program an image larger than the chip: it does not.
TEST(BatchStopE2E, AnImageLargerThanTheChipIsNotWritten) {
  ProgramDir d;
  // One byte at 0x900, past the 2 KB of the simulated AT89C2051.
  d.Write("big.ihx", ":01090000AA4C\n:00000001FF\n");
  RunResult r =
      RunVemko(d.Exe(), {"--port=sim", "--sim-log=board.log", "*big.ihx", "-PLIEWV"}, d.path());
  EXPECT_EQ(r.code, 1);
  std::string tail = AfterEcho(r.out);
  EXPECT_TRUE(tail.ends_with("EEprom empty\nUcitani fajl veci od EEproma µC!\n")) << tail;
  EXPECT_TRUE(r.err.ends_with("vemko: batch stopped: W failed\n")) << r.err;
  EXPECT_EQ(tail.find("Programming MCU"), std::string::npos) << tail;
  EXPECT_NE(d.Read("board.log").find("program 0 erase 1"), std::string::npos)
      << "the erase before W ran as asked";
}

// A path after * is only a name: nothing of it runs as letters (R, S, E, ... of /proc), so the
// chip is neither read into a backup nor erased nor programmed; only the -P word's letters run.
TEST(BatchStopE2E, APathAfterAStarRunsNoLetters) {
  ProgramDir d;
  d.Write("Blinky.ihx", TestData("Blinky.ihx"));
  RunResult r = RunVemko(
      d.Exe(),
      {"--port=sim", "--sim-log=board.log", "+old.bin", "*/proc/self/cwd/Blinky.ihx", "-PLV"},
      d.path());
  EXPECT_EQ(r.code, 1) << "the blank chip does not hold Blinky";
  EXPECT_EQ(AfterEcho(r.out),
            "\nLoading file /proc/self/cwd/Blinky.ihx *************** 100%\n"
            "\nVerify contents ***************100% Verify error !!! \n");
  EXPECT_FALSE(std::filesystem::exists(d.File("old.bin")));
  EXPECT_NE(d.Read("board.log").find("program 0 erase 0"), std::string::npos)
      << d.Read("board.log");
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vemko::test
