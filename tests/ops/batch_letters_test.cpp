// The batch letters I, E, W, R, V and X on the simulated board, and the exit code of a batch run.
#include <gtest/gtest.h>

#include "ops/lock.h"
#include "ops_support.h"
#include "platform/process.h"
#include "shell/command_line.h"
#include "shell/startup.h"

namespace vemko::test {
namespace {

class BatchLettersTest : public OpsTest {
 protected:
  void SetUp() override {
    OpsTest::SetUp();
    State.Interactive = 1;  // as start-up leaves it before the walk
    WriteFile("vemko.cfg", DefaultSettings());
  }
  std::string Walk(const std::vector<std::string>& args) {
    WalkWords(args);
    FlushStreamConsole();
    return out.text;
  }
  int Start(const std::vector<std::string>& args) {
    return ExitCodeOf([&] { StartOn(args); });
  }
};

TEST_F(BatchLettersTest, IdentifyEraseWriteVerifyGolden) {
  for (int n = 0; n < kImageSize; ++n) State.Image[static_cast<size_t>(n)] = uint8_t(n * 5 + 1);
  FillChip(std::string(2048, '\x55'));
  State.McuSize = 4096;  // identification finds the 2051
  const std::string bar = "***************";
  EXPECT_EQ(Walk({"-PIEWV"}),
            "\n"
            "Deleting all data from MCU\n"
            "Blank check " +
                bar +
                " 100%\n"
                "EEprom emptyProgramming MCU " +
                bar +
                "100%\n"
                "Verify contents " +
                bar + "100%Contents MATCH\n");
  EXPECT_EQ(State.McuSize, 2048);
  EXPECT_FALSE(State.Interactive);
  EXPECT_EQ(State.ErrorFlag, 0);
  for (int n = 0; n < 2048; ++n) ASSERT_EQ(board.Flash()[n], State.Image[n]) << n;
  EXPECT_EQ(OpKinds().front(), SimOpKind::Erase);
  EXPECT_EQ(Count(SimOpKind::Program), 2048);
}

TEST_F(BatchLettersTest, ReadBackLetter) {
  FillChip("\x01\x02\x03");
  EXPECT_EQ(Walk({"-pr"}), "\nRecovering ATMEL EEprom *************** 100%");
  EXPECT_EQ(State.Image[2], 3);
}

// The first failed step ends the walk with exit code 1; the stop line on stderr says so when
// letters or words were left, and the console shows what the words did up to the step.
TEST_F(BatchLettersTest, AFailedStepStopsTheWalk) {
  const std::string stopped = "vemko: batch stopped: I failed\n";
  const struct {
    std::vector<std::string> args;
    const char* text;
    bool saysStopped;
  } cases[] = {
      {{"-PIV", "-PR"}, "! Neidentifikovan MCU !\n", true},
      {{"-PI", "-PR"}, "! Neidentifikovan MCU !\n", true},
      {{"-PRI"}, "\nRecovering ATMEL EEprom *************** 100%! Neidentifikovan MCU !\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    UseChip("none");
    out.text.clear();
    State.ErrorFlag = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExitCodeOf([&] { Walk(c.args); }), 1);
    const std::string err = CapturedStderr();
    FlushStreamConsole();
    EXPECT_EQ(out.text, c.text);
    EXPECT_EQ(err.ends_with(stopped), c.saysStopped) << err;
    EXPECT_EQ(out.text.find("Batch stopped"), std::string::npos);
    EXPECT_EQ(State.ErrorFlag, 1);
    EXPECT_NE(board.ControlRegister() & 3, 3) << "never left at 12 V";
  }
}

// X locks as ProtectionMode says, each lock bit after its own power-up.
struct LockCase {
  uint8_t mode;
  const char* line;
  std::vector<SimOpKind> ops;
  int rstEdges;  // the letter's power-up and one per lock bit
};

class LockLetterTest : public BatchLettersTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockLetterTest, LocksByProtectionMode) {
  const LockCase& c = GetParam();
  State.ProtectionMode = c.mode;
  EXPECT_EQ(Walk({"-PX"}), std::string("\n") + c.line + "\n");
  EXPECT_EQ(OpKinds(), c.ops);
  EXPECT_EQ(RstEdges(Accesses()), c.rstEdges);
  EXPECT_EQ(board.LockBit1(), c.mode >= 1);
  EXPECT_EQ(board.LockBit2(), c.mode == 2);
  EXPECT_EQ(board.Summary().vppOnCount, c.ops.size());
  EXPECT_FALSE(State.Interactive);
  EXPECT_EQ(State.HelpTopic, c.mode ? 8 : 6);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LockLetterTest,
    ::testing::Values(
        LockCase{0, "No protection enabled", {}, 1},
        LockCase{1, "MCU write protected", {SimOpKind::LockBit1}, 2},
        LockCase{2, "MCU read/write protected", {SimOpKind::LockBit1, SimOpKind::LockBit2}, 3}));

TEST_F(BatchLettersTest, ALockedChipNoLongerVerifies) {
  State.ProtectionMode = 2;
  State.Image.fill(0xFF);
  EXPECT_EQ(ExitCodeOf([&] { Walk({"-PVXV"}); }), 1);
  FlushStreamConsole();
  EXPECT_NE(out.text.find("Contents MATCH"), std::string::npos);
  EXPECT_NE(out.text.find(" Verify error !!! "), std::string::npos);  // reads are scrambled
}

TEST_F(BatchLettersTest, ExitCodeTellsWhetherAnOperationFailed) {
  const struct {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"-PI"}, 0},  {{"-PIEWV"}, 0},
      {{"-PX"}, 0},  {{"-PV"}, 1},  // the blank chip differs from the zero image
      {{"-PVE"}, 1},                // the run stops at the failed verify
      {{"-?"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    board.InsertChip(SimChip::C2051);
    State.ErrorFlag = 0;
    EXPECT_EQ(Start(c.args), c.code);
  }
  UseChip("none");
  EXPECT_EQ(Start({"-PI"}), 1);
}

}  // namespace
}  // namespace vemko::test
