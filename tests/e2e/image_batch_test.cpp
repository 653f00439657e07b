#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "file_bytes.h"
#include "pty_session.h"
#include "run_program.h"

namespace vemko::test {
namespace {

TEST(ImageBatchE2E, LoadShowsProgressOrRefusesALargeFile) {
  const struct {
    size_t size;
    int code;
    const char* tail;
  } cases[] = {
      {100, 0, "\nLoading file a.bin *************** 100%\n"},
      {4097, 1, "\nFile size not approperiate (>4KB)\n\n"},
  };
  for (const auto& [size, code, tail] : cases) {
    ProgramDir d;
    d.Write("a.bin", std::string(size, '\x42'));
    RunResult r = RunVemko(d.Exe(), {"--port=sim", "--quiet", "*a.bin", "-PL"}, d.path());
    EXPECT_EQ(r.code, code);
    EXPECT_EQ(AfterEcho(r.out), tail);
    EXPECT_EQ(r.err, "");
  }
}

// The batch face prints a name as the UTF-8 it came in; an invalid byte as "?".
TEST(ImageBatchE2E, NamesInAnyLanguageArePrintedAsTheyCame) {
  for (const auto& [name, shown] :
       {std::pair<std::string, std::string>{"é€.bin", "é€.bin"}, {"\xFFü.bin", "?ü.bin"}}) {
    ProgramDir d;
    d.Write(name, std::string(100, '\x42'));
    RunResult r = RunVemko(d.Exe(), {"--port=sim", "*" + name, "-PL"}, d.path());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Program parameters :\n*" + shown + "  -PL  \n"), std::string::npos)
        << r.out;
    EXPECT_EQ(AfterEcho(r.out), "\nLoading file " + shown + " *************** 100%\n");
  }
}

TEST(ImageBatchE2E, SaveWritesMcuSizeBytesWithDefaultExtension) {
  ProgramDir d;
  RunResult r = RunVemko(d.Exe(), {"--port=sim", "+b", "-PS"}, d.path());
  EXPECT_EQ(r.code, 0);
  // The last line ended before the program exits, so that the shell's prompt starts its own.
  EXPECT_EQ(AfterEcho(r.out), "\nSave memory data to a disk file b\n");
  EXPECT_EQ(d.Read("b.BIN"), std::string(2048, '\0'));  // the default settings: a 2 KB chip
  RunResult named = RunVemko(d.Exe(), {"--port=sim", "+b.bin", "-PS"}, d.path());
  EXPECT_EQ(AfterEcho(named.out), "\nSave memory data to a disk file b.bin\n");
  EXPECT_EQ(d.Read("b.bin").size(), 2048u);
}

// A shared folder: the directory is root's, the file may be written by everyone. Another user's
// save writes the file in place, cut to the chip's size.
TEST(ImageBatchE2E, SaveIntoADirectoryTheUserMayNotWriteRewritesTheFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  ProgramDir d;
  ASSERT_EQ(chmod(d.path().c_str(), 0755), 0);
  d.Write("shared.bin", std::string(5000, '\x11'));
  ASSERT_EQ(chmod(d.File("shared.bin").c_str(), 0666), 0);
  RunResult r = RunVemko("/usr/bin/env",
                         {"HOME=/nonexistent", "setpriv", "--reuid=65534", "--regid=65534",
                          "--clear-groups", "--", d.Exe(), "--port=sim", "+shared.bin", "-PS"},
                         d.path());
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  std::string now = d.Read("shared.bin");
  EXPECT_EQ(now.size(), 2048u);
  EXPECT_TRUE(now == std::string(2048, '\0'));
}

TEST(ImageBatchE2E, LoadThenSaveCopiesTheFileIntoTheImage) {
  ProgramDir d;
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 5);
  d.Write("in.bin", bytes);
  RunResult r = RunVemko(d.Exe(), {"--port=sim", "*in.bin", "+out.bin", "-PLS"}, d.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(
      AfterEcho(r.out),
      "\nLoading file in.bin *************** 100%\n\nSave memory data to a disk file out.bin\n");
  EXPECT_EQ(d.Read("out.bin"), bytes + std::string(2048 - 300, '\0'));
}

// Names as long as the system allows: the saved image's and the simulated chip's files are
// written, their temporary and lock files adding nothing to the names.
TEST(ImageBatchE2E, NamesOfTheSystemsLongestLengthAreSavedAndKept) {
  ProgramDir d;
  const std::string image = std::string(242, 'i') + ".bin";  // 246 characters
  const std::string chip(253, 'c');
  d.Write("in.bin", "\x12\x34");
  RunResult r = RunVemko(
      d.Exe(), {"--port=sim", "--sim-state=" + chip, "*in.bin", "+" + image, "-PLSEW"}, d.path());
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("error"), std::string::npos) << r.err;
  EXPECT_EQ(d.Read(image).substr(0, 2), "\x12\x34");
  EXPECT_NE(d.Read(chip).find("\n0000: 12 34 "), std::string::npos) << d.Read(chip);
}

// A line on stderr while a progress row is open on the same terminal stands on a row of its own,
// and the row is drawn whole again after it.
TEST(ImageBatchE2E, AStderrLineOnTheSameTerminalDoesNotBreakIntoTheProgressRow) {
  ProgramDir d;
  PtySession s(d, {"--port=sim", "+x.bin", "-PIRS"});
  EXPECT_EQ(s.WaitExit(), 0) << s.ScreenText();
  bool chipLine = false, progressRow = false;
  for (int r = 1; r <= s.Rows(); ++r) {
    std::string row = s.RowText(r);
    if (row.find("vemko: chip: 0x0000-0x07FF") != std::string::npos) {
      chipLine = true;
      EXPECT_EQ(row.find("Recovering"), std::string::npos) << s.ScreenText();
    }
    if (row.find("Recovering ATMEL EEprom ") == 0 && row.find("100%") != std::string::npos)
      progressRow = true;
  }
  EXPECT_TRUE(chipLine) << s.ScreenText();
  EXPECT_TRUE(progressRow) << s.ScreenText();
}

TEST(ImageBatchE2E, NoticesForMissingNames) {
  ProgramDir d;
  RunResult l = RunVemko(d.Exe(), {"--port=sim", "-PL"}, d.path());
  EXPECT_EQ(l.code, 1);
  EXPECT_EQ(AfterEcho(l.out), "The name of file where to read contets from\n");
  RunResult s = RunVemko(d.Exe(), {"--port=sim", "-PS"}, d.path());
  EXPECT_EQ(s.code, 1);
  EXPECT_EQ(AfterEcho(s.out),
            "The name of file where to write contets\n"
            "is not set. Please enter +[ime fajla] as parameter\n");
}

TEST(ImageBatchE2E, MissingFileIsError2) {
  ProgramDir d;
  RunResult r = RunVemko(d.Exe(), {"--port=sim", "*none.bin", "-PL"}, d.path());
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("error 2"), std::string::npos);
}

}  // namespace
}  // namespace vemko::test

namespace vemko::test {
namespace {

// Loads a file and programs the simulated chip in one run, reads the chip back into a new file
// in a second run (the chip kept in a state file between them) and returns that file.
std::string ProgramAndReadBack(const ProgramDir& d, const std::string& file) {
  const std::string chip = "--sim-state=" + d.File("chip.state");
  RunResult w = RunVemko(d.Exe(), {"--port=sim", chip, "*" + file, "-PLEW"}, d.path());
  EXPECT_EQ(w.code, 0) << w.out << w.err;
  EXPECT_NE(w.out.find("Loading file " + file + " *************** 100%\n"), std::string::npos);
  RunResult r = RunVemko(d.Exe(), {"--port=sim", chip, "+back.bin", "-PRS"}, d.path());
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  return d.Read("back.bin");
}

// Empty when equal, else the first offset where they differ (binary dumps would flood the log).
std::string Difference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return "sizes " + std::to_string(got.size()) + "/" + std::to_string(want.size()) +
         ", first difference at offset " + std::to_string(i);
}

TEST(ImageBatchE2E, RawImageRoundTripThroughTheChip) {
  ProgramDir d;
  std::string bytes;
  for (int i = 0; i < 2048; ++i) bytes += static_cast<char>((i * 37 + i / 256) & 0xFF);
  d.Write("in.bin", bytes);
  EXPECT_EQ(Difference(ProgramAndReadBack(d, "in.bin"), bytes), "");
}

TEST(ImageBatchE2E, IntelHexRoundTripThroughTheChip) {
  ProgramDir d;
  d.Write("Blinky.ihx", TestData("Blinky.ihx"));
  std::string bin = TestData("Blinky.bin");
  ASSERT_EQ(bin.size(), 155u);
  EXPECT_EQ(
      Difference(ProgramAndReadBack(d, "Blinky.ihx"), bin + std::string(2048 - bin.size(), '\xFF')),
      "");
}

// An image from a pipe or a process substitution is read to its end, so it programs as a file
// does.
TEST(ImageBatchE2E, ImagesFromPipesProgramTheChip) {
  ProgramDir d;
  d.Write("Blinky.bin", TestData("Blinky.bin"));
  const char* const commands[] = {
      "cat Blinky.bin | ./vemko --port=sim --sim-state=chip.sim '*/dev/stdin' -PLEWV",
      "./vemko --port=sim --sim-state=chip.sim '*'<(cat Blinky.bin) -PLEWV",
  };
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    RunResult r = RunVemko("/bin/bash", {"-c", command}, d.path());
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Contents MATCH"), std::string::npos) << r.out;
    RunResult back =
        RunVemko(d.Exe(), {"--port=sim", "--sim-state=chip.sim", "+back.bin", "-PRS"}, d.path());
    EXPECT_EQ(back.code, 0);
    EXPECT_EQ(d.Read("back.bin").substr(0, 155), TestData("Blinky.bin"));
    std::remove(d.File("chip.sim").c_str());
  }
}

}  // namespace
}  // namespace vemko::test
