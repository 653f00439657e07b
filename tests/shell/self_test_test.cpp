// The wiring self-test on the simulated board and the virtual clock: each line alone and named,
// for a second high and a second low, then the status lines; 12 V only after a yes; Ctrl+C ends
// it with the board powered down.
#include "shell/self_test.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "board_port.h"
#include "platform/input_line.h"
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

// E.g. "data 01 for 1000 ms".
std::string Held(const char* reg, unsigned value, uint64_t ms) {
  char line[64];
  std::snprintf(line, sizeof line, "%s %02X for %llu ms", reg, value,
                static_cast<unsigned long long>(ms));
  return line;
}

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
  // The lines as the board saw them: each write of RST/VPP's two control bits or of the data
  // register, and how long it stood until the next one.
  std::vector<std::string> Walk() const {
    std::vector<std::string> walk;
    for (size_t i = 0; i + 1 < port.writes.size(); ++i) {
      const auto& w = port.writes[i];
      const bool data = w.reg == PortReg::Data;
      walk.push_back(Held(data ? "data" : "control", data ? w.value : w.value & 3,
                          (port.writes[i + 1].atUs - w.atUs) / 1000));
    }
    return walk;
  }
  WatchedBoard port{board, clock};
};

// Every line in turn, each for a second, then a second low; RST/VPP's steps last, and 12 V only
// with vpp.
std::vector<std::string> ExpectedWalk(bool vpp) {
  std::vector<std::string> walk = {Held("control", 0, 0), Held("data", 0, 0)};
  for (unsigned bit = 0; bit < 8; ++bit) {
    walk.push_back(Held("data", 1u << bit, 1000));
    walk.push_back(Held("data", 0, 1000));
  }
  const unsigned steps = vpp ? 3 : 2;
  for (unsigned bits = 1; bits <= steps; ++bits) {
    walk.push_back(Held("control", bits, 1000));
    // The last one stands on through the five seconds of the status lines.
    walk.push_back(Held("control", 0, bits == steps ? 6000 : 1000));
  }
  return walk;
}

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

  // Each line set alone, held for a second, and cleared for a second.
  EXPECT_EQ(Walk(), ExpectedWalk(false));
  EXPECT_EQ(board.Summary().vppOnCount, 0u);
  EXPECT_EQ(board.ControlRegister() & 3, 0);
  EXPECT_EQ(board.Summary().violationCount, 0u);
}

// --self-test=vpp asks before 12 V, with every other line done; only a yes steps it.
TEST_F(SelfTestTest, TwelveVoltsOnlyAfterAYesForASecond) {
  struct Case {
    std::optional<std::string> answer;  // none: the end of input
    bool on;
  };
  for (const Case& c : {Case{"y", true}, Case{"Y", true}, Case{"n", false}, Case{"yes", false},
                        Case{std::nullopt, false}}) {
    SCOPED_TRACE(c.answer.value_or("the end of input"));
    board = SimBoard(SimChip::None);
    port.writes.clear();
    out.text.clear();
    std::vector<std::string> walkWhenAsked;
    SetInputLineSource([&](std::string& line) {
      walkWhenAsked = Walk();
      line = c.answer.value_or("");
      return c.answer.has_value();
    });
    EXPECT_EQ(ExitCodeOf([] { RunSelfTest(true); }), 0);
    std::string text = Text();
    std::vector<std::string> asked = ExpectedWalk(false);
    asked.pop_back();  // still low when the question comes
    EXPECT_EQ(walkWhenAsked, asked);
    EXPECT_NE(text.find("control 11 puts 12 V on RST/VPP. Is the socket empty? (y/n) \n"),
              std::string::npos)
        << text;
    EXPECT_EQ(Walk(), ExpectedWalk(c.on));
    EXPECT_EQ(board.Summary().vppOnCount, c.on ? 1u : 0u);
    EXPECT_EQ(board.Summary().vppLongestUs / 1000, c.on ? 1000u : 0u) << "12 V for a second";
    EXPECT_EQ(text.find("control 11: RST/VPP at 12 V") != std::string::npos, c.on) << text;
    EXPECT_EQ(text.find("12 V not switched on.") != std::string::npos, !c.on) << text;
    EXPECT_NE(text.find("Self-test done; the board is powered down."), std::string::npos) << text;
    EXPECT_EQ(board.ControlRegister() & 3, 0);
    EXPECT_EQ(board.Summary().violationCount, 0u);
  }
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
