// What the batch face adds on stderr about the image and the chip, run by the real program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_bytes.h"
#include "run_program.h"

namespace vemko::test {
namespace {

// Lines of text that begin with prefix.
std::string LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::string found;
  size_t p = 0;
  while (p < text.size()) {
    size_t end = text.find('\n', p);
    if (end == std::string::npos) end = text.size();
    if (text.compare(p, prefix.size(), prefix) == 0) found += text.substr(p, end - p + 1);
    p = end + 1;
  }
  return found;
}

// The figures are the ones anyone gets from the file with gzip and od, as the README shows.
TEST(FiguresBatchE2E, TheImageAndChipFiguresAreWhatStandardToolsGive) {
  ProgramDir d;
  d.Write("blinky.bin", TestData("Blinky.bin"));
  RunResult tools = RunVemko(
      "/bin/sh",
      {"-c",
       "gzip -c blinky.bin | tail -c 8 | od -An -tx4 -N4 | tr -d ' \\n' | tr a-f A-F; echo; "
       "od -An -tu1 -v blinky.bin | awk '{for(i=1;i<=NF;i++)s+=$i} END{printf \"%04X\\n\", "
       "s%65536}'"},
      d.path());
  ASSERT_EQ(tools.code, 0) << tools.err;
  const std::string crc = tools.out.substr(0, 8), sum = tools.out.substr(9, 4);

  RunResult r = RunVemko(d.Exe(), {"--port=sim", "*blinky.bin", "-PLIEWVR"}, d.path());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(LinesStartingWith(r.err, "vemko: image: "),
            "vemko: image: blinky.bin: 155 bytes, crc32 " + crc + ", sum16 " + sum + "\n");
  // The chip's 2048 bytes: the file's, then the rest of the image, 00 as a run starts.
  d.Write("chip.bin", TestData("Blinky.bin") + std::string(2048 - 155, '\0'));
  RunResult chip =
      RunVemko("/bin/sh",
               {"-c", "gzip -c chip.bin | tail -c 8 | od -An -tx4 -N4 | tr -d ' \\n' | tr a-f A-F"},
               d.path());
  const std::string chipLine = "vemko: chip: 0x0000-0x07FF: crc32 " + chip.out;
  const std::string lines = LinesStartingWith(r.err, "vemko: chip: ");
  EXPECT_EQ(lines.rfind(chipLine, 0), 0u) << lines;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << "after V and after R: " << lines;
  EXPECT_EQ(LinesStartingWith(r.err, "vemko: identify: "),
            "vemko: identify: signature 1E 21 FF FF: AT89C2051, 2048 bytes\n");

  RunResult quiet =
      RunVemko(d.Exe(), {"--port=sim", "--quiet", "*blinky.bin", "-PLIEWVR"}, d.path());
  EXPECT_EQ(quiet.code, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out, r.out) << "standard output is the same either way";
}

TEST(FiguresBatchE2E, AnImageOfAnotherFileStopsTheRunBeforeTheChip) {
  ProgramDir d;
  d.Write("blinky.bin", TestData("Blinky.bin"));
  const std::string state = "--sim-state=" + d.File("chip.sim");
  RunResult r = RunVemko(
      d.Exe(), {"--port=sim", state, "--expect-crc32=01234567", "*blinky.bin", "-PLEW"}, d.path());
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("vemko: image crc32 38A8BEBB, expected 01234567\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("Deleting all data"), std::string::npos) << r.out;
  EXPECT_TRUE(r.err.ends_with("vemko: batch stopped: L failed\n")) << r.err;

  RunResult right = RunVemko(
      d.Exe(), {"--port=sim", state, "--expect-crc32=38a8bebb", "*blinky.bin", "-PLEWV"}, d.path());
  EXPECT_EQ(right.code, 0) << right.err;
  EXPECT_NE(right.out.find("Contents MATCH"), std::string::npos) << right.out;

  // Without an L before the chip changes, the option could guard nothing: refused at once.
  for (const char* words : {"-PWL", "-PIV"}) {
    RunResult refused = RunVemko(
        d.Exe(), {"--port=sim", "--expect-crc32=38A8BEBB", "*blinky.bin", words}, d.path());
    EXPECT_EQ(refused.code, 64) << words;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "vemko: --expect-crc32 checks the image that L loads: put an L before the first E, "
              "W or X of the words; see 'vemko --help'\n");
  }
}

TEST(FiguresBatchE2E, WritingOrVerifyingANamedImageBeforeAnyLWarns) {
  ProgramDir d;
  d.Write("blinky.bin", TestData("Blinky.bin"));
  // The smallest chip, whose writing takes the least time.
  auto run = [&](std::vector<std::string> words) {
    words.insert(words.begin(), {"--port=sim", "--sim-chip=1051", "--size=1024", "--quiet"});
    return RunVemko(d.Exe(), words, d.path());
  };
  RunResult r = run({"*blinky.bin", "-PEWV"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err,
            "vemko: warning: W with no image loaded: the chip gets 1024 bytes of 00\n"
            "vemko: warning: W before any L: writing the image as it stands, not blinky.bin\n"
            "vemko: warning: V before any L: verifying the image as it stands, not blinky.bin\n");
  RunResult loaded = run({"*blinky.bin", "-PLEWV"});
  EXPECT_EQ(loaded.code, 0) << loaded.err;
  EXPECT_EQ(loaded.err, "");
  RunResult unnamed = run({"-PEWV"});
  EXPECT_EQ(unnamed.code, 0) << unnamed.err;
  EXPECT_EQ(unnamed.err, "vemko: warning: W with no image loaded: the chip gets 1024 bytes of 00\n")
      << "no file named, nothing to mistake it for; the image is still empty";
}

// B checks the chip blank without erasing it; a chip that is not blank stops the batch.
TEST(FiguresBatchE2E, TheBlankCheckAloneNeverErases) {
  ProgramDir d;
  d.Write("blinky.ihx", TestData("Blinky.ihx"));
  const std::string state = "--sim-state=" + d.File("chip.sim");
  const std::string log = "--sim-log=" + d.File("board.log");
  RunResult blank = RunVemko(d.Exe(), {"--port=sim", state, log, "-PB"}, d.path());
  EXPECT_EQ(blank.code, 0) << blank.err;
  EXPECT_EQ(AfterEcho(blank.out),
            "\nBlank check ***************"
            " 100%\nEEprom empty\n");
  EXPECT_NE(blank.err.find("vemko: blank check: 0x0000-0x07FF: blank\n"), std::string::npos)
      << blank.err;

  ASSERT_EQ(
      RunVemko(d.Exe(), {"--port=sim", "--quiet", state, "*blinky.ihx", "-PLEW"}, d.path()).code,
      0);
  RunResult full = RunVemko(d.Exe(), {"--port=sim", "--quiet", state, log, "-PBV"}, d.path());
  EXPECT_EQ(full.code, 1);
  EXPECT_EQ(AfterEcho(full.out),
            "\nBlank check ***************"
            " 100%\n!  Blank check error  !\n");
  // Blinky.ihx leaves the chip FF past its 155 bytes, six of which are FF too; the first is 02.
  EXPECT_EQ(full.err,
            "vemko: blank check: 0x0000-0x07FF: 149 bytes not FF, first at 0x0000 (02)\n"
            "vemko: batch stopped: B failed\n");
  EXPECT_NE(d.Read("board.log").find("erase 0 "), std::string::npos) << d.Read("board.log");
}

// The name decides how a file is read; a likely mistake is said, and broken Intel HEX under a
// .hex name is refused, never loaded raw.
TEST(FiguresBatchE2E, IntelHexUnderTheWrongNameOrBroken) {
  ProgramDir d;
  d.Write("blinky.txt", TestData("Blinky.ihx"));
  RunResult txt = RunVemko(d.Exe(), {"--port=sim", "--quiet", "*blinky.txt", "-PL"}, d.path());
  EXPECT_EQ(txt.code, 0) << txt.err;
  EXPECT_EQ(txt.err,
            "vemko: warning: blinky.txt looks like Intel HEX but is loaded as raw bytes: only a "
            "name ending in .hex or .ihx is read as Intel HEX\n");

  d.Write("dos.hex", "\xEF\xBB\xBF" + TestData("Blinky.ihx") + "\x1A");
  RunResult dos = RunVemko(d.Exe(), {"--port=sim", "*dos.hex", "-PL"}, d.path());
  EXPECT_EQ(dos.code, 0) << dos.err;
  EXPECT_NE(dos.err.find("vemko: image: dos.hex: 155 bytes, crc32 38A8BEBB"), std::string::npos)
      << dos.err;

  d.Write("bad.hex",
          ":03000000020006F5\n:03000\x01"
          "30002008B6D\n:00000001FF\n");
  RunResult bad = RunVemko(d.Exe(), {"--port=sim", "*bad.hex", "-PLW"}, d.path());
  EXPECT_EQ(bad.code, 1);
  // Said on stderr, as the other refusals of text under a .hex name are.
  EXPECT_NE(bad.err.find("vemko: error: bad.hex: Intel HEX syntax error in line 2\n"),
            std::string::npos)
      << bad.err;
  EXPECT_EQ(bad.out.find("Intel HEX"), std::string::npos) << bad.out;
  EXPECT_EQ(bad.out.find("Programming MCU"), std::string::npos) << bad.out;
}

}  // namespace
}  // namespace vemko::test
