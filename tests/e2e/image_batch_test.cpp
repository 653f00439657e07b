#include <gtest/gtest.h>

#include "run_program.h"

namespace vemko::test {
namespace {

// What follows the parameter echo line.
std::string AfterEcho(const std::string& out) {
  size_t p = out.find("Program parameters :\n");
  if (p == std::string::npos) return "<no echo>";
  return out.substr(out.find('\n', p + 21) + 1);
}

TEST(ImageBatchE2E, LoadShowsProgressOrRefusesALargeFile) {
  const std::pair<size_t, const char*> cases[] = {
      {100, "\nLoading file a.bin *************** 100%\n"},
      {4097, "\nFile size not approperiate (>4KB)\n\n"},
  };
  for (const auto& [size, tail] : cases) {
    ProgramDir d;
    d.Write("a.bin", std::string(size, '\x42'));
    RunResult r = RunVemko(d.Exe(), {"--port=sim", "*a.bin", "-PL"}, d.path());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(AfterEcho(r.out), tail);
    EXPECT_EQ(r.err, "");
  }
}

TEST(ImageBatchE2E, SaveWritesMcuSizeBytesWithDefaultExtension) {
  ProgramDir d;
  RunResult r = RunVemko(d.Exe(), {"--port=sim", "+b", "-PS"}, d.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(AfterEcho(r.out), "\nSave memory data to a disk file b");
  EXPECT_EQ(d.Read("b.BIN"), std::string(2048, '\0'));  // the default settings: a 2 KB chip
  RunResult named = RunVemko(d.Exe(), {"--port=sim", "+b.bin", "-PS"}, d.path());
  EXPECT_EQ(AfterEcho(named.out), "\nSave memory data to a disk file b.bin");
  EXPECT_EQ(d.Read("b.bin").size(), 2048u);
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
      "\nLoading file in.bin *************** 100%\n\nSave memory data to a disk file out.bin");
  EXPECT_EQ(d.Read("out.bin"), bytes + std::string(2048 - 300, '\0'));
}

TEST(ImageBatchE2E, NoticesForMissingNames) {
  ProgramDir d;
  RunResult l = RunVemko(d.Exe(), {"--port=sim", "-PL"}, d.path());
  EXPECT_EQ(l.code, 0);
  EXPECT_EQ(AfterEcho(l.out), "The name of file where to read contets from\n");
  RunResult s = RunVemko(d.Exe(), {"--port=sim", "-PS", "+b.bin"}, d.path());
  EXPECT_EQ(s.code, 0);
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
