// The wiring self-test on the simulated board and the virtual clock: each line alone and named,
// for a second high and a second low, then the status lines; never 12 V unless asked; Ctrl+C ends
// it with the board powered down.
#include "shell/self_test.h"

#include <gtest/gtest.h>

#include <csignal>

#include "board_port.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "sim_fixture.h"

namespace vemko::test {
namespace {

// The board, with every write noted and its time, and an interrupt after a given write.
class WatchedBoard : public BoardPort {
 public:
  WatchedBoard(SimBoard& board, VirtualClock& clock) : BoardPort(board), clock_(clock) {}
  struct W {
    PortReg reg;
    uint8_t value;
    uint64_t atUs;
  };
  std::vector<W> writes;
  int interruptAt = -1;

 private:
  void AfterWrite(PortReg reg, uint8_t value, uint8_t) override {
    writes.push_back({reg, value, clock_.NowUs()});
    if (static_cast<int>(writes.size()) == interruptAt) RaiseInterrupt(SIGINT);
  }
  VirtualClock& clock_;
};

class SelfTestTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    PlaceProgramHere();
    WriteFile("vemko.cfg", DefaultSettings());
    UseChip("none");
    UsePort(&port, 0x378);
  }
  std::string Text() {
    FlushStreamConsole();
    return out.text;
  }
  WatchedBoard port{board, clock};
};

TEST_F(SelfTestTest, EachLineAloneForASecondThenTheStatusLines) {
  EXPECT_EQ(ExitCodeOf([] { RunSelfTest(false); }), 0);
  std::string text = Text();
  for (const char* line :
       {"No chip may be in the socket", "data bit 0: P3.5 and P3.7 mode pins high",
        "data bit 1: P3.2/PROG low", "data bit 6: load/latch of both shift registers high",
        "data bit 7: shift clock of both shift registers low",
        "control 01: RST/VPP low (control bit 0 alone)", "control 10: RST/VPP at logic high",
        "status bit 5 RDY/BSY 1, status bit 7 input shift register output 0",
        "Self-test done; the board is powered down."})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_EQ(text.find("12 V"), std::string::npos) << "not asked for";

  // Each data bit set alone, held for a second, and cleared again.
  int bit = 0;
  for (size_t i = 0; i < port.writes.size(); ++i) {
    const auto& w = port.writes[i];
    if (w.reg != PortReg::Data || w.value == 0) continue;
    ASSERT_LT(bit, 8);
    EXPECT_EQ(w.value, 1u << bit);
    ASSERT_LT(i + 1, port.writes.size());
    EXPECT_EQ(port.writes[i + 1].value, 0);
    EXPECT_GE(port.writes[i + 1].atUs - w.atUs, 1000000u);
    ++bit;
  }
  EXPECT_EQ(bit, 8);
  EXPECT_EQ(board.Summary().vppOnCount, 0u);
  EXPECT_EQ(board.ControlRegister() & 3, 0);
  EXPECT_EQ(board.Summary().violationCount, 0u);
}

TEST_F(SelfTestTest, CtrlCEndsItWithTheBoardPoweredDown) {
  for (int at : {3, 12, 20}) {
    SCOPED_TRACE(at);
    port.writes.clear();
    port.interruptAt = at;
    ClearInterrupt();
    EXPECT_EQ(ExitCodeOf([] { RunSelfTest(false); }), 128 + SIGINT);
    ClearInterrupt();
    ShutdownPort();  // as the program's safe end does
    EXPECT_EQ(board.ControlRegister() & 3, 0);
    EXPECT_LE(static_cast<int>(port.writes.size()), at + 2) << "ended at once";
  }
}

TEST_F(SelfTestTest, APortThatCannotBeOpenedIsSaid) {
  DisconnectedPort none("vemko: no printer port at 0x378");
  UsePort(&none, 0x378);
  EXPECT_EQ(ExitCodeOf([] { RunSelfTest(false); }), 1);
}

}  // namespace
}  // namespace vemko::test
