// One file named for two of a run's roles (the log, the serial file, the trace, the simulated
// board's files, an image read or saved): each would spoil the other, so the run is refused
// before anything is written, and every file stays as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "file_bytes.h"
#include "run_program.h"

namespace vemko::test {
namespace {

TEST(FileRolesE2E, OneFileInTwoRolesIsRefusedAndKept) {
  const struct {
    std::vector<std::string> args;
    std::string said;  // the start of the refusal, after "vemko: "
  } cases[] = {
      // The serial file's replacement would take the log's lines with it.
      {{"--log=shared.txt", "--serial=0x7FE,2", "--serial-file=shared.txt", "*Blinky.ihx",
        "-PLIEWV"},
       "--log and --serial-file name one file"},
      // The trace starts its file afresh: the log's earlier lines would be lost.
      {{"--trace=shared.txt", "--log=shared.txt", "-PI"}, "--log and --trace name one file"},
      // The log would grow into the firmware file it loads.
      {{"--log=Blinky.ihx", "*Blinky.ihx", "-PLIEWV"}, "--log and *Blinky.ihx name one file"},
      // S would replace the log; a link is the same file by another name.
      {{"--log=link.txt", "+shared.txt", "-PRS"}, "--log and +shared.txt name one file"},
      // The name S saves to, with the extension it adds.
      {{"--log=shared.BIN", "+shared", "-PRS"}, "--log and +shared name one file"},
      {{"--sim-state=shared.txt", "--sim-log=./shared.txt", "-PI"},
       "--sim-state and --sim-log name one file"},
      {{"--sim-log=shared.txt", "--repeat", "--sim-tray=:blank:2051,shared.txt", "-PI"},
       "--sim-log and --sim-tray name one file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    ProgramDir d;
    d.Write("Blinky.ihx", TestData("Blinky.ihx"));
    d.Write("shared.txt", "100\n");
    d.Write("shared.BIN", "100\n");
    ASSERT_EQ(symlink("shared.txt", d.File("link.txt").c_str()), 0);
    std::vector<std::string> args = {"--port=sim"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = RunVemko(d.Exe(), args, d.path());
    EXPECT_EQ(r.code, 64) << r.err;
    EXPECT_EQ(r.err.rfind("vemko: " + c.said, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "") << "refused before the banner";
    EXPECT_EQ(d.Read("shared.txt"), "100\n");
    EXPECT_EQ(d.Read("shared.BIN"), "100\n");
    EXPECT_EQ(d.Read("Blinky.ihx"), TestData("Blinky.ihx"));
  }
}

// A file read and saved back, and files of different roles that differ, run as always.
TEST(FileRolesE2E, DistinctFilesAndAnImageSavedOverItselfRun) {
  ProgramDir d;
  d.Write("Blinky.bin", TestData("Blinky.bin"));
  RunResult r = RunVemko(d.Exe(),
                         {"--port=sim", "--log=chips.jsonl", "--trace=trace.txt", "*Blinky.bin",
                          "+Blinky.bin", "-PLIEWVRS"},
                         d.path());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(d.Read("Blinky.bin").size(), 2048u) << "saved over itself, as named";
  EXPECT_TRUE(std::filesystem::exists(d.File("chips.jsonl")));
}

}  // namespace
}  // namespace vemko::test
