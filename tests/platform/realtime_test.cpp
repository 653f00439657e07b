// Real-time scheduling follows the board's power on a real port, and its absence is said once.
#include "platform/realtime.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "fixture.h"
#include "memory_port.h"
#include "platform/keyboard.h"

namespace vemko::test {
namespace {

struct Calls {
  int fifoOn = 0, fifoOff = 0, lockOn = 0, lockOff = 0;
  int fifoError = 0, lockError = 0;
};
Calls calls;

// Counts the call; switching on fails with error when it is set.
int Count(bool on, int& onCount, int& offCount, int error) {
  ++(on ? onCount : offCount);
  if (!on || !error) return 0;
  errno = error;
  return -1;
}
int Fifo(bool on) {
  return Count(on, calls.fifoOn, calls.fifoOff, calls.fifoError);
}
int Lock(bool on) {
  return Count(on, calls.lockOn, calls.lockOff, calls.lockError);
}
const RealTimeCalls kCounting = {Fifo, Lock};

class RealPortStub : public MemoryPort {
 public:
  bool RealPort() const override { return real; }
  bool real = true;
};

class RealTimeTest : public VemkoTest {
 protected:
  void SetUp() override {
    VemkoTest::SetUp();
    calls = Calls{};
    SetRealTimeCalls(&kCounting);
    UsePort(&port, 0x378);
  }
  void Control(uint8_t v) { PortWrite(0x37A, v); }
  RealPortStub port;
};

TEST_F(RealTimeTest, OnWhileTheBoardIsPoweredOnARealPort) {
  Control(0x00);
  EXPECT_FALSE(InRealTime());
  Control(0x02);  // RST high
  EXPECT_TRUE(InRealTime());
  Control(0x03);  // 12 V
  Control(0x01);
  EXPECT_TRUE(InRealTime());
  EXPECT_EQ(calls.fifoOn, 1);
  EXPECT_EQ(calls.lockOn, 1);
  Control(0xF0);  // bits 1..0 = 00: powered down
  EXPECT_FALSE(InRealTime());
  EXPECT_EQ(calls.fifoOff, 1);
  EXPECT_EQ(calls.lockOff, 1);
  Control(0x02);
  ShutdownPort();  // the safe end leaves it too
  EXPECT_FALSE(InRealTime());
  EXPECT_EQ(calls.fifoOff, 2);
  EXPECT_EQ(TakePortProblem(), "");
}

TEST_F(RealTimeTest, NeverOnTheSimulatedBoardOrAMemoryPort) {
  port.real = false;
  Control(0x03);
  Control(0x00);
  EXPECT_EQ(calls.fifoOn + calls.lockOn, 0);
}

TEST_F(RealTimeTest, NotPermittedIsSaidOnceAndTheWorkGoesOn) {
  const struct {
    int fifoError, lockError;
    const char* says;
  } cases[] = {
      {EPERM, 0, "run without real-time scheduling (Operation not permitted), so"},
      {0, ENOMEM, "run without locked memory (Cannot allocate memory), so"},
      {EPERM, EPERM, "without real-time scheduling (Operation not permitted) and locked memory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    ResetRealTimeNotice();
    calls = Calls{};
    calls.fifoError = c.fifoError;
    calls.lockError = c.lockError;
    Control(0x02);
    EXPECT_EQ(port.control, 0x02) << "the board is driven all the same";
    std::string said = TakePortProblem();
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_NE(said.find("RLIMIT_RTPRIO"), std::string::npos) << said;
    Control(0x00);
    EXPECT_EQ(calls.fifoOff, c.fifoError ? 0 : 1) << "only what was done is undone";
    EXPECT_EQ(calls.lockOff, c.lockError ? 0 : 1);
    Control(0x02);
    Control(0x00);
    EXPECT_EQ(TakePortProblem(), "") << "said once";
  }
}

// A key source that notes how the program waits for the key.
class WatchingKeys : public KeySource {
 public:
  explicit WatchingKeys(const MemoryPort& port) : port_(port) {}
  KeyEvent Read() override {
    inRealTime = InRealTime();
    control = port_.control;
    return KeyEvent{'y', 0, 0};
  }
  bool inRealTime = true;
  uint8_t control = 0xFF;

 private:
  const MemoryPort& port_;
};

// A person may take minutes: no key wait runs under real-time scheduling or with 12 V on the chip,
// and any other line state waits as it was (RST high during the erase's message box).
TEST_F(RealTimeTest, EveryKeyWaitIsOutOfRealTimeWith12VOff) {
  WatchingKeys watching(port);
  SetKeySource(&watching);
  const struct {
    uint8_t before, waits;
  } cases[] = {{0x03, 0x00}, {0xF3, 0xF0}, {0x02, 0x02}, {0x01, 0x01}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.before));
    Control(c.before);
    ASSERT_TRUE(InRealTime());
    EXPECT_EQ(GetKey(), 'y');
    EXPECT_FALSE(watching.inRealTime);
    EXPECT_EQ(watching.control, c.waits);
    EXPECT_EQ(BoardPowered(), (c.waits & 0x02) != 0) << "the noted state is what the port holds";
    Control(c.waits);
    EXPECT_EQ(InRealTime(), (c.waits & 0x03) != 0) << "the next powered write enters it again";
    Control(0x00);
  }
  EXPECT_EQ(calls.fifoOn, calls.fifoOff);
}

}  // namespace
}  // namespace vemko::test
