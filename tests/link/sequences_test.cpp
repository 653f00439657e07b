/*
 * Checks the bit patterns and the parallel-port sequences without hardware. ApplyPattern is tested
 * on its own; the sequence tests preset registers in a memory port, call a sequence through a
 * RecordingPort in front of it and compare the log. A step changes some lines of a register and
 * keeps the others, so the preset value decides which bytes are expected. Steps reduces the log to
 * the values written.
 */
#include "link/sequences.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "fixture.h"
#include "link/pattern.h"
#include "recording_port.h"

namespace vemko::test {
namespace {

// The leftmost character stands for bit 7: xx00xx11 on 0xFF clears bits 5 and 4, which leaves
// 0xCF.
TEST(ApplyPattern, Table) {
  struct Case {
    uint8_t in;
    const char* pattern;
    uint8_t want;
  } cases[] = {{0x00, "1xxxxxxx", 0x80}, {0xFF, "xx00xx11", 0xCF}, {0xFF, "---xxx00", 0xFC},
               {0x00, "xx10xxx1", 0x21}, {0xA5, "xxxxxxxx", 0xA5}, {0x5A, "--------", 0x5A}};
  for (const Case& c : cases) EXPECT_EQ(ApplyPattern(c.in, c.pattern), c.want) << c.pattern;
}

// Characters next to '0' and '1' (also with bit 7 set) leave their line as it is, in any mix.
TEST(ApplyPattern, OnlyZeroAndOneChangeALine) {
  const char alphabet[] = {'0', '1', 'x', '/', '2', '\0', '\xB0', '\xB1', '\xFF'};
  std::mt19937 rng(8);
  for (int round = 0; round < 20000; ++round) {
    std::string pattern(8, ' ');
    uint8_t in = static_cast<uint8_t>(rng()), want = in;
    for (int i = 0; i < 8; ++i) {
      pattern[i] = alphabet[rng() % sizeof alphabet];
      uint8_t bit = static_cast<uint8_t>(0x80 >> i);
      if (pattern[i] == '1') want |= bit;
      if (pattern[i] == '0') want &= static_cast<uint8_t>(~bit);
    }
    ASSERT_EQ(ApplyPattern(in, pattern), want) << testing::PrintToString(pattern);
  }
}

// Every line step is one read of its register and one write of the same register.
class SequenceTest : public VemkoTest {
 protected:
  void SetUp() override {
    VemkoTest::SetUp();
    // The recorder passes accesses on to memoryPort, so tests set register values there and read
    // the order of accesses from rec.
    rec = std::make_unique<RecordingPort>(memoryPort);
    UsePort(rec.get(), 0x378);
  }
  // The register and value written by each step, checking the read-then-write shape.
  std::vector<std::pair<PortReg, uint8_t>> Steps() {
    std::vector<std::pair<PortReg, uint8_t>> steps;
    for (size_t i = 0; i < rec->log.size(); ++i) {
      const PortAccess& a = rec->log[i];
      if (a.reg == PortReg::Status) continue;
      EXPECT_FALSE(a.write) << "write without a read first at " << i;
      EXPECT_LT(i + 1, rec->log.size());
      const PortAccess& w = rec->log[i + 1];
      EXPECT_TRUE(w.write);
      EXPECT_EQ(w.reg, a.reg);
      steps.emplace_back(w.reg, w.value);
      // Skips the write just paired with its read, so the next round starts at a new step.
      ++i;
    }
    return steps;
  }
  std::unique_ptr<RecordingPort> rec;
};

constexpr PortReg D = PortReg::Data;
constexpr PortReg C = PortReg::Control;

TEST_F(SequenceTest, PowerUpAndPowerOff) {
  // Starting with ones shows which lines a step clears: 0xF7 to 0xF4 drops control bits 0 and 1
  // and keeps the rest, then 0xF6 raises bit 1 alone.
  memoryPort.data = 0xFF;
  memoryPort.control = 0xF7;
  PowerUp(0x378);
  PowerOff(0x378);
  std::vector<std::pair<PortReg, uint8_t>> want = {
      {D, 0xFB}, {C, 0xF4}, {C, 0xF6}, {D, 0xFB}, {C, 0xF4}};
  EXPECT_EQ(Steps(), want);
}

TEST_F(SequenceTest, ModesPulsesAndAddress) {
  memoryPort.data = 0x00;
  EnterWriteMode(0x378);
  PulseProg(0x378);
  EnterReadMode(0x378);
  NextAddress(0x378);
  // The second 0x21 shows that a step is written even when it changes nothing. The last two values
  // pulse data bit 2, up to 0x07 and back to 0x03.
  std::vector<std::pair<PortReg, uint8_t>> want = {{D, 0x21}, {D, 0x21}, {D, 0x23}, {C, 0x00},
                                                   {C, 0x02}, {D, 0x03}, {D, 0x07}, {D, 0x03}};
  EXPECT_EQ(Steps(), want);
}

TEST_F(SequenceTest, ShiftOutA5MostSignificantFirst) {
  memoryPort.data = 0x00;
  ShiftOutByte(0x378, 0xA5);
  auto steps = Steps();
  // Two steps lead in, each bit takes three and two close, 28 in all. The clock, data bit 7, is
  // high in the second step of a bit and low in the third, and the bit itself is on data bit 3.
  ASSERT_EQ(steps.size(), 2u + 8 * 3 + 2);
  std::vector<int> bits;
  for (int k = 0; k < 8; ++k) {
    uint8_t clockHigh = steps[2 + k * 3 + 1].second;
    EXPECT_TRUE(clockHigh & 0x80);
    EXPECT_TRUE(clockHigh & 0x40);  // latch held high while shifting
    EXPECT_FALSE(clockHigh & 0x20);
    EXPECT_FALSE(steps[2 + k * 3 + 2].second & 0x80);
    bits.push_back((clockHigh >> 3) & 1);
  }
  EXPECT_EQ(bits, (std::vector<int>{1, 0, 1, 0, 0, 1, 0, 1}));
  EXPECT_EQ(steps.back().second & 0x60, 0x20);  // latch low, P3.4 high
}

TEST_F(SequenceTest, ShiftInSamplesInvertedStatusBeforeEachClock) {
  for (auto [status, want] : {std::pair{0x00, 0xFF}, std::pair{0xFF, 0x00}}) {
    rec->log.clear();
    memoryPort.status = static_cast<uint8_t>(status);
    EXPECT_EQ(ShiftInByte(0x378), want);
    int reads = 0;
    // A step takes two log entries, a read and a write, so the write that follows the sample at i
    // is found at i + 2.
    for (size_t i = 0; i < rec->log.size(); ++i) {
      if (rec->log[i].reg != PortReg::Status) continue;
      ++reads;
      // The sample comes before its clock pulse: the next step raises the clock.
      ASSERT_LT(i + 2, rec->log.size());
      EXPECT_TRUE(rec->log[i + 2].value & 0x80);
    }
    EXPECT_EQ(reads, 8);
  }
}

// The fixture connects the port at 0x378 only. Steps sent to 0x278 must leave its control register
// alone, and the status read at 0x278 + 1 gives 0xFF because nothing answers there.
TEST_F(SequenceTest, PortAtAnotherBaseIsNotTouched) {
  memoryPort.control = 0x03;
  PowerOff(0x278);
  EXPECT_EQ(memoryPort.control, 0x03);
  EXPECT_EQ(PortRead(0x279), 0xFF);
}

}  // namespace
}  // namespace vemko::test
