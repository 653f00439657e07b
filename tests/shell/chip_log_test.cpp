// The chip log's line made from a chip's record: the fields a reader needs beyond what the
// production tests see, judged on the virtual clock.
#include "shell/chip_log.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/clock.h"
#include "platform/process.h"
#include "sim_fixture.h"

namespace vemko::test {
namespace {

using Json = nlohmann::json;

class ChipLogTest : public SimTest {
 protected:
  Json Line(const ChipRecord& r, bool passed = true) {
    return Json::parse(ChipLogLine(r, passed, {"0123456789abcdef", 7, "bench 1"}));
  }
};

// Time a person kept the chip waiting (a key, an answer) is not work.
TEST_F(ChipLogTest, WorkLeavesOutTheWaitsForAPerson) {
  ChipRecord r = NewChipRecord();
  clock.Advance(1500000);
  {
    PersonWait wait;
    clock.Advance(4000000);
  }
  clock.Advance(500000);
  const Json line = Line(r);
  EXPECT_EQ(line["duration_ms"], 6000);
  EXPECT_EQ(line["work_ms"], 2000);
  EXPECT_EQ(line["run"], "0123456789abcdef");
  EXPECT_EQ(line["index"], 7);
  EXPECT_EQ(line["station"], "bench 1");
}

// A number above 2^53 keeps its digits in the text beside it.
TEST_F(ChipLogTest, TheSerialNumberAlsoAsItsDigits) {
  ChipRecord r = NewChipRecord();
  EXPECT_TRUE(Line(r)["serial_text"].is_null());
  r.serialGiven = true;
  r.serial = UINT64_MAX;
  const Json line = Line(r);
  EXPECT_EQ(line["serial_text"], "18446744073709551615");
  EXPECT_EQ(line["serial"].get<uint64_t>(), UINT64_MAX);
}

TEST_F(ChipLogTest, AChipCutShortBySignalIsInterrupted) {
  ChipRecord r = NewChipRecord();
  EXPECT_EQ(Line(r, true)["result"], "passed");
  EXPECT_EQ(Line(r, false)["result"], "failed");
  r.interrupted = true;
  EXPECT_EQ(Line(r, false)["result"], "interrupted");
}

// The bench by default: the host, and the port or the simulated chip's file or tray entry.
TEST_F(ChipLogTest, TheDefaultStationIsTheHostAndThePort) {
  EXPECT_EQ(DefaultStation(), HostName() + " simulated board, AT89C2051");
  board.KeepStateIn("/var/chips/bench2.sim");
  EXPECT_EQ(DefaultStation(), HostName() + " /var/chips/bench2.sim");
  SimTrayChip entry;
  entry.name = ":blank:4051";
  board.UseTray({entry});
  EXPECT_EQ(DefaultStation(), HostName() + " :blank:4051");
}

}  // namespace
}  // namespace vemko::test
