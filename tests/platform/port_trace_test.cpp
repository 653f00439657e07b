// The port trace: one line per access with time, direction, register, value and line sequence;
// polling reads folded; written to whatever the user names.
#include "platform/port_trace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "board/ppdev_port.h"
#include "fake_ppdev.h"
#include "sim_fixture.h"

namespace vemko::test {
namespace {

constexpr char kHeader[] =
    "# vemko port trace 1: microseconds, r or w, register, value (hex), line sequence\n";

class PortTraceTest : public SimTest {
 protected:
  void TearDown() override {
    ClosePortTrace();
    SimTest::TearDown();
  }
  void Open(const std::string& path) {
    std::string error;
    ASSERT_EQ(OpenPortTrace(path, error), 0) << error;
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
  EXPECT_EQ(ReadFile("t.log"), std::string(kHeader) +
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
  EXPECT_EQ(ReadFile("t.log"), std::string(kHeader) +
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
  std::string error;
  auto port = PpdevPort::Open("/dev/parport0", error, fake);
  ASSERT_TRUE(port) << error;
  UsePort(port.get(), 0x378);
  Open(Path("t.log"));
  PortWrite(0x37A, 0x03);
  ShutdownPort();
  EXPECT_EQ(ReadFile("t.log"), std::string(kHeader) +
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
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0),
            std::string(kHeader) + "1 w data 81 -\n");

  ClosePortTrace();
  std::string error;
  EXPECT_EQ(OpenPortTrace(Path("missing/t.log"), error), 3);
  EXPECT_NE(error.find("cannot open the trace file"), std::string::npos) << error;
  EXPECT_FALSE(PortTracing());
}

}  // namespace
}  // namespace vemko::test
