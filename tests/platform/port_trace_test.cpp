// The port trace: one line per access with time, direction, register, value and line sequence;
// polling reads folded; written to whatever the user names.
#include "platform/port_trace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "board/ppdev_port.h"
#include "board_port.h"
#include "fake_ppdev.h"
#include "ops/program.h"
#include "sim_fixture.h"
#include "state/state.h"
#include "virtual_fs.h"

namespace vemko::test {
namespace {

constexpr char kHeader[] =
    "# vemko port trace 1: microseconds, r or w, register, value (hex), line sequence\n";

// A string of its own to add to: GCC 12 at -O3 warns falsely of a temporary's bounds.
const std::string& Header() {
  static const std::string header = kHeader;
  return header;
}

class PortTraceTest : public SimTest {
 protected:
  void TearDown() override {
    ClosePortTrace();
    SimTest::TearDown();
  }
  void Open(const std::string& path) {
    Error error;
    ASSERT_TRUE(OpenPortTrace(path, &error)) << error.line;
  }
};

TEST_F(PortTraceTest, EveryAccessALineNamedByItsSequence) {
  clock.Advance(500);  // time counts from the opening of the trace
  Open(Path("t.log"));
  PortWrite(0x37A, 0x02);  // outside any sequence
  {
    PortSequence outer("ProgramMcu");
    PortWrite(0x378, 0x3C);
    {
      PortSequence inner("PulseProg");
      PortWrite(0x378, 0x3E);
    }
    PortRead(0x379);
  }
  FlushPortTrace();
  EXPECT_EQ(ReadFile("t.log"), Header() +
                                   "1 w control 02 -\n"
                                   "2 w data 3C ProgramMcu\n"
                                   "3 w data 3E PulseProg\n"
                                   "4 r status 7F ProgramMcu\n");
}

// A polling wait reads the same value again and again: one line, then one with the count.
TEST_F(PortTraceTest, RepeatedReadsAreFolded) {
  Open(Path("t.log"));
  PortSequence wait("WaitReady");
  PortRead(0x379);  // ready, nothing shifted in
  PortRead(0x379);
  PortRead(0x379);
  PortRead(0x378);  // another register ends the run
  PortRead(0x378);
  PortWrite(0x378, 0x00);  // a write is never folded
  PortWrite(0x378, 0x00);
  ClosePortTrace();
  EXPECT_EQ(ReadFile("t.log"), Header() +
                                   "1 r status 7F WaitReady\n"
                                   "3 r status 7F WaitReady +2\n"
                                   "4 r data 00 WaitReady\n"
                                   "5 r data 00 WaitReady +1\n"
                                   "6 w data 00 WaitReady\n"
                                   "7 w data 00 WaitReady\n");
}

// Whatever the backend: here ppdev, against the fake device.
TEST_F(PortTraceTest, TracesAPpdevPortAndTheSafeEnd) {
  FakePpdev fake(board);
  Error error;
  auto port = PpdevPort::Open("/dev/parport0", &error, fake);
  ASSERT_TRUE(port) << error.line;
  UsePort(port.get(), 0x378);
  Open(Path("t.log"));
  PortWrite(0x37A, 0x03);
  ShutdownPort();
  EXPECT_EQ(ReadFile("t.log"), Header() +
                                   "1 w control 03 -\n"
                                   "1 r control 03 SafeEnd\n"
                                   "1 w control 00 SafeEnd\n");
  EXPECT_EQ(board.ControlRegister() & 3, 0);
}

// A FIFO is written as a file is; a path that cannot be opened gives the error number.
TEST_F(PortTraceTest, AFifoOrAnError) {
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  int reader = ::open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Open(Path("fifo"));
  PortWrite(0x378, 0x81);
  FlushPortTrace();
  char buf[256] = {};
  ssize_t n = ::read(reader, buf, sizeof buf - 1);
  ::close(reader);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), Header() + "1 w data 81 -\n");

  ClosePortTrace();
  Error error;
  EXPECT_FALSE(OpenPortTrace(Path("missing/t.log"), &error));
  EXPECT_EQ(error.number, 3);
  EXPECT_NE(error.line.find("cannot open the trace file"), std::string::npos) << error.line;
  EXPECT_FALSE(PortTracing());
}

// The board behind a port that looks at the trace file at every access: while RST/VPP is up, the
// file must not grow.
class WatchingPort : public BoardPort {
 public:
  WatchingPort(SimBoard& board, std::string path) : BoardPort(board), path_(std::move(path)) {}
  uint8_t Read(PortReg reg) override {
    Look();
    return BoardPort::Read(reg);
  }
  int poweredAccesses = 0, writesWhilePowered = 0;

 private:
  void AfterWrite(PortReg, uint8_t, uint8_t) override { Look(); }
  void Look() {
    struct stat st {};
    ::stat(path_.c_str(), &st);
    bool powered = (board_.ControlRegister() & 0x02) != 0;
    if (powered && wasPowered_ && st.st_size != sizeAtPowerUp_) ++writesWhilePowered;
    if (powered && !wasPowered_) sizeAtPowerUp_ = st.st_size;
    if (powered) ++poweredAccesses;
    wasPowered_ = powered;
  }
  std::string path_;
  bool wasPowered_ = false;
  off_t sizeAtPowerUp_ = 0;
};

TEST_F(PortTraceTest, NothingIsWrittenWhileTheBoardIsPowered) {
  State.McuSize = 1024;
  State.PortBase = 0x378;
  UseChip("1051");
  WatchingPort port(board, Path("t.log"));
  UsePort(&port, 0x378);
  Open(Path("t.log"));
  ProgramMcu();
  EXPECT_GT(port.poweredAccesses, 10000);
  EXPECT_EQ(port.writesWhilePowered, 0);
  ShutdownPort();
  std::string trace = ReadFile("t.log");
  EXPECT_GT(trace.size(), size_t{1} << 17) << "more than one piece of output";
  EXPECT_NE(trace.find(" w control 03 ProgramMcu\n"), std::string::npos);
  EXPECT_NE(trace.rfind(" w control 00 SafeEnd\n"), std::string::npos);
}

// Past the memory's limit the accesses of a powered stretch are counted; the trace says how many,
// where they were, and keeps the next ones again once the board is down.
TEST_F(PortTraceTest, AccessesPastTheLimitAreCounted) {
  Error error;
  ASSERT_TRUE(OpenPortTrace(Path("t.log"), &error, 4096)) << error.line;
  constexpr int kWrites = 1000;
  PortWrite(0x37A, 0x02);
  for (int i = 0; i < kWrites; ++i) PortWrite(0x378, static_cast<uint8_t>(i));
  PortWrite(0x37A, 0x00);
  PortWrite(0x378, 0xAB);
  ClosePortTrace();
  std::string trace = ReadFile("t.log");
  std::istringstream in(trace);
  std::string line;
  int kept = 0;
  long long leftOut = -1;
  std::string after;
  while (std::getline(in, line)) {
    if (leftOut >= 0) {
      after += line + "\n";
    } else if (line.rfind("# ", 0) == 0 && line.find(" accesses left out: ") != std::string::npos) {
      leftOut = std::stoll(line.substr(2));
      EXPECT_EQ(line.substr(line.find(" accesses")),
                " accesses left out: the trace's memory was full");
    } else if (line.find(" w data ") != std::string::npos) {
      ++kept;
    }
  }
  EXPECT_GT(kept, 0);
  EXPECT_LT(trace.size(), size_t{4096} + 512) << "memory stays within its limit";
  // Every data write and the write that powered the board down, kept or counted.
  EXPECT_EQ(kept + leftOut, kWrites + 1) << trace;
  EXPECT_NE(after.find(" w data AB -\n"), std::string::npos) << after;
}

// A write of the program's cut short by a kill -9 had put part of the text in the file: the
// guardian that takes the trace over goes on from there, so the file holds every line once and
// whole.
TEST_F(PortTraceTest, AWriteCutShortIsNotWrittenAgain) {
  Open(Path("t.log"));
  PortWrite(0x37A, 0x02);  // collected while the board is powered
  PortWrite(0x378, 0x11);
  const std::string pending = "1 w control 02 -\n2 w data 11 -\n";
  ASSERT_EQ(::write(PortTraceFd(), pending.data(), 10), 10);  // the program's write, cut short
  TakeOverPortTrace();
  FlushPortTrace();
  EXPECT_EQ(ReadFile("t.log"), Header() + pending);
}

// The trace is opened and written through the file-system seam, as every other file is.
TEST_F(PortTraceTest, GoesThroughTheFileSystem) {
  VirtualFileSystem vfs;
  SetFileSystem(&vfs);
  vfs.openErrors["t.log"] = EACCES;
  Error error;
  EXPECT_FALSE(OpenPortTrace("t.log", &error));
  EXPECT_EQ(error.number, 5);
  EXPECT_NE(error.line.find("cannot open the trace file 't.log'"), std::string::npos) << error.line;
  vfs.openErrors.clear();
  vfs.interruptions = 1;  // an open interrupted by a signal that does not end the program
  Open("t.log");
  PortWrite(0x378, 0x81);
  ClosePortTrace();
  EXPECT_EQ(vfs.Contents("t.log"), Header() + "1 w data 81 -\n");
  EXPECT_EQ(vfs.OpenCount(), 0u);
}

TEST_F(PortTraceTest, ATraceThatCannotBeWrittenFailsTheRun) {
  Open("/dev/full");
  PortWrite(0x378, 0x81);
  FlushPortTrace();
  EXPECT_TRUE(PortFileFailed());
  EXPECT_EQ(TakePortProblem(),
            "vemko: cannot write the trace file '/dev/full': No space left on device");
}

}  // namespace
}  // namespace vemko::test
