// The batch face's E and W spared by one read of the chip (--erase=auto, --update), counted in the
// simulated board's log: erases and write cycles.
#include <gtest/gtest.h>

#include <sstream>

#include "failing_port.h"
#include "ops_support.h"
#include "platform/process.h"

namespace vemko::test {
namespace {

const std::string kBar = "***************";
const std::string kErased =
    "\nDeleting all data from MCU\nBlank check " + kBar + " 100%\nEEprom empty";
const std::string kBlankChecked = "\nBlank check " + kBar + " 100%\nEEprom empty";
const std::string kWritten = "Programming MCU " + kBar + "100%\n";
const std::string kMatch = "Verify contents " + kBar + "100%Contents MATCH\n";
const std::string kSpareBlank = "vemko: erase: chip already blank, not erased\n";
const std::string kSpareHeld =
    "vemko: update: chip already holds the image; not erased, not written\n"
    "vemko: update: E spared; lock bits stay as they were\n";

// The lines of what I read and of the chip's figures are not these tests' concern.
std::string WithoutFigures(const std::string& err) {
  std::string kept;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("vemko: identify: ", 0) != 0 && line.rfind("vemko: chip: ", 0) != 0)
      kept += line + "\n";
  return kept;
}

// Where a write-locked chip, reading FF, differs from the image: the addresses n with n % 3 not
// 0 (1365 of them), less the six whose n * 7 ends in FF (n = 73 + 256k), in pairs of neighbours.
const std::string kLockedDifferences =
    "vemko: verify: 1359 bytes differ in 683 ranges: 0x0001-0x0002, 0x0004-0x0005, "
    "0x0007-0x0008, 0x000A-0x000B, 0x000D-0x000E, 0x0010-0x0011, 0x0013-0x0014, 0x0016-0x0017 "
    "and 675 more\n"
    "vemko: verify: 5463 bits read 1 where the image has 0 (not programmed: programming failed, "
    "or a write-locked chip)\n";

class SparedWorkTest : public OpsTest {
 protected:
  void SetUp() override {
    OpsTest::SetUp();
    // An image with FF gaps, as Intel HEX leaves them.
    for (int n = 0; n < kImageSize; ++n)
      State.Image[static_cast<size_t>(n)] = n % 3 ? uint8_t(n * 7) : uint8_t{0xFF};
    State.ImageGiven = 1;  // as a load would have
    State.McuSize = 4096;  // from the settings; the I finds the 2051's own size
  }
  void Walk(const std::vector<std::string>& args) {
    testing::internal::CaptureStderr();
    run = WalkWords(args, options);
    err = WithoutFigures(CapturedStderr());
    FlushStreamConsole();
  }
  std::vector<uint8_t> Image2051() const {
    return std::vector<uint8_t>(State.Image.begin(), State.Image.begin() + 2048);
  }
  void ExpectChipHoldsImage() {
    for (int n = 0; n < 2048; ++n) ASSERT_EQ(board.Flash()[n], State.Image[n]) << n;
  }
  HostOptions options;  // --erase=auto, --update
  ChipRun run;
  std::string err;
};

TEST_F(SparedWorkTest, EachChipGetsOnlyTheWorkItNeeds) {
  const struct {
    const char* what;
    bool eraseAuto, update;
    int chipAt;      // -1: blank; else the chip holds the image, but the byte here is 0x5A
    bool chipBlank;  // the chip reads FF everywhere (chipAt unused)
    int erases, writes;
    std::string out, err;
  } cases[] = {
      {"blank chip, auto", true, false, -1, true, 0, 2048, kBlankChecked + kWritten + kMatch,
       kSpareBlank},
      {"one byte not FF, auto", true, false, 2047, true, 1, 2048, kErased + kWritten + kMatch, ""},
      {"holds the image, update", false, true, -1, false, 0, 0, "\n" + kMatch, kSpareHeld},
      {"holds the image, both", true, true, -1, false, 0, 0, "\n" + kMatch, kSpareHeld},
      {"differs in the last byte, update", false, true, 2047, false, 1, 2048,
       kErased + kWritten + kMatch, ""},
      {"blank chip, update", false, true, -1, true, 1, 2048, kErased + kWritten + kMatch, ""},
      {"blank chip, both", true, true, -1, true, 0, 2048, kBlankChecked + kWritten + kMatch,
       kSpareBlank},
      {"blank chip, neither", false, false, -1, true, 1, 2048, kErased + kWritten + kMatch, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    board = SimBoard();
    if (c.chipBlank) {
      if (c.chipAt >= 0) board.Flash()[c.chipAt] = 0x00;
    } else {
      FillChip(Image2051());
      if (c.chipAt >= 0) board.Flash()[c.chipAt] = 0x5A;
    }
    options.eraseAuto = c.eraseAuto;
    options.update = c.update;
    State.McuSize = 4096;
    State.SkipFfBytes = 0;
    State.ErrorFlag = 0;
    out.text.clear();
    Walk({"-PIEWV"});
    EXPECT_EQ(out.text, c.out);
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(State.ErrorFlag, 0);
    EXPECT_EQ(Count(SimOpKind::Erase), c.erases);
    EXPECT_EQ(Count(SimOpKind::Program), c.writes);
    EXPECT_TRUE(board.Log().violations.empty());
    EXPECT_EQ(run.record.spared, c.erases ? "" : c.writes ? "E" : "EW") << "the chip's log";
    ExpectChipHoldsImage();
  }
}

// A write-locked blank chip reads FF and takes no byte: the V after the spared erase sees it, and
// the chip is erased (clearing the lock bits) and programmed once more; that second V decides.
TEST_F(SparedWorkTest, AWriteLockedBlankChipIsErasedAndProgrammedAgain) {
  board.SetLockBits(true, false);
  options.eraseAuto = true;
  State.SkipFfBytes = 1;
  int others = 0;
  for (int n = 0; n < 2048; ++n) others += State.Image[n] != 0xFF;
  Walk({"-PIEWV"});
  EXPECT_EQ(out.text, kBlankChecked + kWritten + "Verify contents " + kBar +
                          "100% Verify error !!! \n" + kErased + kWritten + kMatch);
  EXPECT_EQ(err, kSpareBlank + "vemko: verify: first difference at 0x0001: image 07, chip FF\n" +
                     kLockedDifferences +
                     "vemko: erase: the chip did not take the image without an erase; erasing "
                     "and programming again\n");
  EXPECT_EQ(State.ErrorFlag, 0);
  EXPECT_EQ(OpKinds().front(), SimOpKind::Program);
  EXPECT_EQ(Count(SimOpKind::Erase), 1);
  EXPECT_EQ(Count(SimOpKind::Program), 2 * others);
  int applied = 0;
  for (const SimOp& op : board.Log().ops) applied += op.kind == SimOpKind::Program && op.applied;
  EXPECT_EQ(applied, others);
  EXPECT_FALSE(board.LockBit1());
  ExpectChipHoldsImage();
  // The chip's log: the letters run again, and no difference left for a chip that passed.
  EXPECT_EQ(run.record.steps, "IEWVEWV");
  EXPECT_EQ(run.record.spared, "");
  EXPECT_FALSE(run.record.verifyDiffered);
}

// A quiet run leaves out that an erase was spared, but not that the chip is programmed again.
TEST_F(SparedWorkTest, AQuietRunStillSaysItProgramsAgain) {
  board.SetLockBits(true, false);
  options.eraseAuto = true;
  State.Quiet = 1;
  Walk({"-PIEWV"});
  EXPECT_EQ(err, "vemko: verify: first difference at 0x0001: image 07, chip FF\n" +
                     kLockedDifferences +
                     "vemko: erase: the chip did not take the image without an erase; erasing "
                     "and programming again\n");
  EXPECT_EQ(State.ErrorFlag, 0);
  ExpectChipHoldsImage();
}

// A chip that takes nothing even after the erase: the second V fails the run.
TEST_F(SparedWorkTest, TheSecondVerifyDecides) {
  UseFault("noerase");
  board.SetLockBits(true, false);
  options.eraseAuto = true;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ExitCodeOf([this] { WalkWords({"-PIEWV", "-PR"}, options); }), 1);
  const std::string stderrText = CapturedStderr();
  FlushStreamConsole();
  EXPECT_NE(out.text.find(kErased), std::string::npos) << out.text;
  EXPECT_TRUE(out.text.ends_with(kErased + kWritten + "Verify contents " + kBar +
                                 "100% Verify error !!! \n"))
      << out.text;
  EXPECT_TRUE(stderrText.ends_with("vemko: batch stopped: V failed\n")) << stderrText;
  EXPECT_EQ(Count(SimOpKind::Erase), 1);
  EXPECT_EQ(Count(SimOpKind::Program), 4096);
}

// After an image of FF alone a locked chip that reads FF would verify: such an E always erases.
TEST_F(SparedWorkTest, AnImageOfFfAloneIsNeverSpared) {
  State.Image.fill(0xFF);
  options.eraseAuto = true;
  options.update = true;
  Walk({"-PIEWV"});
  EXPECT_EQ(out.text, kErased + kWritten + kMatch);
  EXPECT_EQ(err,
            "vemko: erase: the image is FF alone, so no verify could show a locked chip; "
            "erasing\n");
  EXPECT_EQ(Count(SimOpKind::Erase), 1);
  EXPECT_EQ(board.Log().ops.front().kind, SimOpKind::Erase);
}

// A chip can hold no image larger than itself, however its first bytes read: its E is not
// spared, and the W refuses the image.
TEST_F(SparedWorkTest, AnImageLargerThanTheChipIsNeverHeldByIt) {
  const struct {
    const char* chip;
    int chipSize;
    uint16_t imageLength;
  } cases[] = {{"2051", 2048, 3000}, {"1051", 1024, 2048}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.imageLength);
    UseChip(c.chip);
    options.update = true;
    State.ImageLength = c.imageLength;
    State.McuSize = 4096;
    State.ErrorFlag = 0;
    // The chip holds the image's first bytes, as many as it has.
    FillChip(std::vector<uint8_t>(State.Image.begin(), State.Image.begin() + c.chipSize));
    out.text.clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExitCodeOf([this] { WalkWords({"-PIEWV"}, options); }), 1);
    EXPECT_EQ(WithoutFigures(CapturedStderr()), "vemko: batch stopped: W failed\n");
    FlushStreamConsole();
    EXPECT_NE(out.text.find("Ucitani fajl veci od EEproma"), std::string::npos) << out.text;
    EXPECT_EQ(out.text.find("Verify"), std::string::npos) << out.text;
    EXPECT_EQ(Count(SimOpKind::Program), 0);
  }
}

// The read that decides fails on the port, at any access of its first bytes (a dead port reads
// FF, which the read takes for bits it may match): nothing is said to be spared, and the step
// fails without an erase or a write.
TEST_F(SparedWorkTest, AReadCutShortByThePortSparesNothing) {
  const struct {
    bool eraseAuto, update, chipHoldsImage;
  } cases[] = {{true, false, false}, {false, true, true}, {true, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.eraseAuto ? "auto " : "") + (c.update ? "update" : ""));
    options.eraseAuto = c.eraseAuto;
    options.update = c.update;
    board = SimBoard();
    if (c.chipHoldsImage) FillChip(Image2051());
    // The accesses of the I; the E's power-up, the read mode and the first bytes follow.
    FailingPort counting(board, 1L << 40);
    UsePort(&counting, 0x378);
    State.ErrorFlag = 0;
    Walk({"-PI"});
    const long identified = counting.Used();
    UsePort(&board, 0x378);
    for (long n = 1; n < 400; ++n) {
      SCOPED_TRACE(n);
      board = SimBoard();
      if (c.chipHoldsImage) FillChip(Image2051());
      FailingPort failing(board, identified + n);
      UsePort(&failing, 0x378);
      State.ErrorFlag = 0;
      State.McuSize = 4096;
      testing::internal::CaptureStderr();
      EXPECT_EQ(ExitCodeOf([this] { WalkWords({"-PIEWV"}, options); }), 1);
      const std::string said = CapturedStderr();
      EXPECT_EQ(said.find("already"), std::string::npos) << said;
      EXPECT_NE(said.find("vemko: batch stopped: E failed"), std::string::npos) << said;
      EXPECT_TRUE(board.Log().ops.empty());
      UsePort(&board, 0x378);  // before the failing port goes
    }
  }
}

// Only the E of E, W, V after an I is spared: another E erases as always.
TEST_F(SparedWorkTest, AnotherEraseIsNotSpared) {
  options.eraseAuto = true;
  options.update = true;
  FillChip(Image2051());
  Walk({"-PIEWVE"});
  EXPECT_EQ(out.text, "\n" + kMatch + kErased);
  EXPECT_EQ(Count(SimOpKind::Erase), 1);
  EXPECT_EQ(Count(SimOpKind::Program), 0);
  EXPECT_EQ(board.Flash()[0], 0xFF);
}

}  // namespace
}  // namespace vemko::test
