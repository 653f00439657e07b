// Erase and blank check, programming, verify and read-back on the simulated board, in both faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include "file_bytes.h"
#include "image/checksum.h"
#include "image/hex_view.h"
#include "ops/erase.h"
#include "ops/program.h"
#include "ops/progress.h"
#include "ops/read_back.h"
#include "ops/verify.h"
#include "ops_support.h"
#include "platform/signals.h"
#include "ui/attributes.h"

namespace vemko::test {
namespace {

const std::string kFull15 = "***************";

std::string FullBar30() {
  std::string s;
  for (int k = 0; k < 30; ++k) s += "░";
  return s;
}

// A recognisable image: byte n is n * 7 + 3.
void PatternImage() {
  for (int n = 0; n < kImageSize; ++n) State.Image[static_cast<size_t>(n)] = uint8_t(n * 7 + 3);
}

class ChipOpsTest : public OpsTest {
 protected:
  std::string Text() {
    FlushStreamConsole();
    return out.text;
  }
  int BytesRead() const { return RisingEdges(Accesses(), PortReg::Data, 6); }
  int CounterSteps() const { return RisingEdges(Accesses(), PortReg::Data, 2); }
};

// --- Erase and blank check ---

TEST_F(ChipOpsTest, EraseOfABlank2048ChipInBatch) {
  FillChip(std::string(100, '\x12'));
  EraseAndBlankCheck();
  EXPECT_EQ(Text(), "\nDeleting all data from MCU\nBlank check " + kFull15 + " 100%\nEEprom empty");
  EXPECT_EQ(BytesRead(), 2048);
  EXPECT_EQ(Count(SimOpKind::Erase), 1);
  EXPECT_EQ(State.ErrorFlag, 0);
  EXPECT_EQ(board.ControlRegister() & 3, 2);  // left powered for reading
}

TEST_F(ChipOpsTest, EraseOnTheMainScreen) {
  MainFace();
  keys.Char(13);
  EraseAndBlankCheck();
  std::string label = Cp437StringToUtf8(Cp(" F1∙Help  │ Blank check...                      "));
  EXPECT_EQ(ScreenAtKeys::RowText(25), label.substr(0, label.size() - 4) + FullBar30() + " 100% ");
  EXPECT_EQ(At(1, 25).attr, 0xF0);
  EXPECT_EQ(At(80, 25).attr, 0xF0);
  EXPECT_EQ(At(79, 25).attr, 0x70);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"EEprom blank"});
  EXPECT_EQ(State.ErrorFlag, 0);
}

// The blank check alone: E's line and texts, no erase, and where the chip is not blank.
TEST_F(ChipOpsTest, BlankCheckAloneNeverErases) {
  const struct {
    std::string chip;  // from address 0; the rest blank
    std::string out, err;
    uint8_t error;
  } cases[] = {
      {"", "\nBlank check " + kFull15 + " 100%\nEEprom empty",
       "vemko: blank check: 0x0000-0x07FF: blank\n", 0},
      {std::string("\xFF\x02\xFF\x00", 4),
       "\nBlank check " + kFull15 + " 100%\n!  Blank check error  !\n",
       "vemko: blank check: 0x0000-0x07FF: 2 bytes not FF, first at 0x0001 (02)\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    board = SimBoard();
    if (!c.chip.empty()) FillChip(c.chip);
    out.text.clear();
    State.ErrorFlag = 0;
    testing::internal::CaptureStderr();
    BlankCheckOnly();
    EXPECT_EQ(CapturedStderr(), c.err);
    EXPECT_EQ(Text(), c.out);
    EXPECT_EQ(State.ErrorFlag, c.error);
    EXPECT_EQ(Count(SimOpKind::Erase), 0);
    EXPECT_EQ(board.Flash()[1], c.chip.empty() ? 0xFF : 0x02) << "the chip as it was";
  }
  // Quiet: the blank chip's line is information, where it is not blank is not.
  State.Quiet = 1;
  testing::internal::CaptureStderr();
  BlankCheckOnly();
  EXPECT_EQ(CapturedStderr(),
            "vemko: blank check: 0x0000-0x07FF: 2 bytes not FF, first at 0x0001 (02)\n");
}

TEST_F(ChipOpsTest, BlankCheckAloneOnTheMainScreen) {
  MainFace();
  keys.Char(13).Char(13);
  BlankCheckOnly();
  std::string label = Cp437StringToUtf8(Cp(" F1∙Help  │ Blank check...                      "));
  EXPECT_EQ(ScreenAtKeys::RowText(25), label.substr(0, label.size() - 4) + FullBar30() + " 100% ");
  FillChip(std::string(1, '\0'));
  testing::internal::CaptureStderr();
  BlankCheckOnly();
  EXPECT_EQ(CapturedStderr(), "");
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"EEprom blank", "!  Blank check error  !"}));
  EXPECT_EQ(State.ErrorFlag, 1);
  EXPECT_EQ(Count(SimOpKind::Erase), 0);
}

TEST_F(ChipOpsTest, FirstByteNotBlankEndsTheCheckAtOnce) {
  UseFault("noerase");
  FillChip(std::string(1, '\0'));  // the first byte read is at address 0
  for (uint8_t show : {1, 0}) {
    SCOPED_TRACE(show);
    out.text.clear();
    recorder.log.clear();
    State.ErrorFlag = 0;
    State.ShowMessages = show;
    EraseAndBlankCheck();
    EXPECT_EQ(Text(), "\nDeleting all data from MCU\nBlank check " + kFull15 + " 100%\n" +
                          (show ? "!  Blank check error  !\n" : ""));
    EXPECT_EQ(BytesRead(), 1);
    EXPECT_EQ(State.ErrorFlag, 1);
  }
  EXPECT_FALSE(board.Log().ops.back().applied);
}

// With McuSize below the chip in the socket, the check covers addresses 0 to McuSize - 1: the
// first and last of them count, the chip's bytes beyond do not.
TEST_F(ChipOpsTest, BlankCheckCoversAddressZeroToMcuSizeMinusOne) {
  UseFault("noerase");
  State.McuSize = 1024;
  const struct {
    uint16_t address;
    uint8_t error;
  } cases[] = {{0, 1}, {1023, 1}, {1024, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    board.Flash().fill(0xFF);
    FillChip(std::vector<uint8_t>{0x00}, c.address);
    State.ErrorFlag = 0;
    EraseAndBlankCheck();
    EXPECT_EQ(State.ErrorFlag, c.error);
  }
}

TEST_F(ChipOpsTest, BlankCheckErrorOnTheMainScreen) {
  UseFault("noerase");
  FillChip(std::string(2, '\0'));
  MainFace();
  keys.Char(13);
  EraseAndBlankCheck();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"!  Blank check error  !"});
  State.ShowMessages = 0;
  EraseAndBlankCheck();
  EXPECT_EQ(Boxes().size(), 1u);  // no box, no key read
  EXPECT_EQ(State.ErrorFlag, 1);
}

// --- Programming ---

TEST_F(ChipOpsTest, ProgrammingWritesTheWholeChipWhateverTheFileLength) {
  UseChip("1051");
  State.McuSize = 1024;
  State.ImageLength = 100;
  PatternImage();
  ProgramMcu();
  EXPECT_EQ(Text(), "Programming MCU " + kFull15 + "100%");
  EXPECT_EQ(Count(SimOpKind::Program), 1024);
  for (int n = 0; n < 1024; ++n) ASSERT_EQ(board.Flash()[n], State.Image[n]) << n;
  EXPECT_EQ(board.Summary().vppOnCount, 1u);  // never lowered between bytes
  EXPECT_EQ(board.ControlRegister() & 3, 0);
  EXPECT_EQ(State.ErrorFlag, 0);
  EXPECT_TRUE(board.Log().violations.empty());
}

TEST_F(ChipOpsTest, ProgrammingOnTheMainScreen) {
  MainFace();
  Screen().At(42, 24) = Cell{'#', 0x07};
  Screen().At(43, 24) = Cell{'#', 0x07};
  keys.Char(13);
  ProgramMcu();
  EXPECT_EQ(ScreenAtKeys::RowText(25), std::string(12, ' ') + "Programming" + std::string(19, ' ') +
                                           "##" + FullBar30() + "100%  ");
  EXPECT_EQ(At(13, 25).attr, 0xF8);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Programming finished"});
  State.ShowMessages = 0;
  ProgramMcu();
  EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(ChipOpsTest, AChipThatNeverGetsReadyStopsTheProgramming) {
  UseFault("busy");
  PatternImage();
  ProgramMcu();
  EXPECT_EQ(Text(), "Programming MCU \n! MCU not responding !\n");
  EXPECT_EQ(Count(SimOpKind::Program), 1);
  EXPECT_EQ(State.ErrorFlag, 1);
  EXPECT_EQ(board.ControlRegister() & 3, 0);
  EXPECT_LT(clock.NowUs(), 20000u);  // one bounded wait, not one per byte
}

TEST_F(ChipOpsTest, AChipThatNeverGetsReadyOnTheMainScreen) {
  UseFault("busy");
  MainFace();
  ShowByteProgress(State.McuSize, 4);  // as the blank check before it left the line
  keys.Char(13);
  ProgramMcu();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"! MCU not responding !"});
  // Under the message: this stage's label and an empty bar, not the last stage's full one.
  std::string empty;
  for (int k = 0; k < 30; ++k) empty += "▓";
  const std::string& status = spy.screens.at(0).at(24);
  EXPECT_EQ(status.substr(12, 30), "Programming" + std::string(19, ' '));
  EXPECT_EQ(Cp437StringToUtf8(status.substr(44)), empty + "  0%  ");
  State.ShowMessages = 0;
  State.ErrorFlag = 0;
  ProgramMcu();
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(State.ErrorFlag, 1);
}

// The process is kept from running for 20 ms right after the first status read of the run, which
// finds the chip still busy; by the time it runs again the chip is long ready.
class PauseAfterFirstBusyRead : public PortBackend {
 public:
  PauseAfterFirstBusyRead(PortBackend& inner, VirtualClock& clock) : inner_(inner), clock_(clock) {}
  uint8_t Read(PortReg reg) override {
    uint8_t v = inner_.Read(reg);
    if (reg == PortReg::Status && !paused && !(v & 0x20)) {
      paused = true;
      clock_.Advance(20000);
    }
    return v;
  }
  void Write(PortReg reg, uint8_t value) override { inner_.Write(reg, value); }
  std::string Describe() const override { return inner_.Describe(); }
  bool paused = false;

 private:
  PortBackend& inner_;
  VirtualClock& clock_;
};

TEST_F(ChipOpsTest, APauseInTheReadyWaitIsNotTakenForADeadChip) {
  PauseAfterFirstBusyRead port(board, clock);
  UsePort(&port, 0x378);
  PatternImage();
  ProgramMcu();
  EXPECT_TRUE(port.paused);
  EXPECT_EQ(Text(), "Programming MCU " + kFull15 + "100%");
  EXPECT_EQ(Count(SimOpKind::Program), 2048);
  EXPECT_EQ(State.ErrorFlag, 0);
}

// An image with FF bytes scattered and in runs, at both ends too.
void ImageWithFfBytes() {
  PatternImage();
  for (int n = 0; n < kImageSize; ++n)
    if (n % 3 == 0 || (n >= 200 && n < 1500) || n < 5 || n >= 2040)
      State.Image[static_cast<size_t>(n)] = 0xFF;
}

TEST_F(ChipOpsTest, SkippingFfBytesProgramsOnlyTheOthersAndLeavesTheSameChip) {
  ImageWithFfBytes();
  std::vector<uint8_t> blank(2048, 0xFF);
  std::vector<uint8_t> used(2048);  // a chip programmed before, not erased
  for (int n = 0; n < 2048; ++n) used[n] = uint8_t(n * 11);
  int others = 0;
  for (int n = 0; n < 2048; ++n) others += State.Image[n] != 0xFF;
  for (const std::vector<uint8_t>* before : {&blank, &used}) {
    std::array<uint8_t, kSimMaxSize> chip[2];
    std::string text[2];
    for (uint8_t skip : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "skip " << int(skip) << ", blank " << (before == &blank));
      board = SimBoard();
      FillChip(*before);
      NewLine();  // each run's label at the start of a line of its own
      Text();
      out.text.clear();
      State.SkipFfBytes = skip;
      ProgramMcu();
      chip[skip] = board.Flash();
      text[skip] = Text();
      EXPECT_EQ(State.ErrorFlag, 0);
      EXPECT_TRUE(board.Log().violations.empty());
      ASSERT_EQ(Count(SimOpKind::Program), skip ? others : 2048);
      for (const SimOp& op : board.Log().ops) {
        ASSERT_EQ(op.value, State.Image[op.address]) << "each byte at its own address";
        ASSERT_TRUE(!skip || op.value != 0xFF);
      }
      EXPECT_EQ(board.ControlRegister() & 3, 0);
    }
    EXPECT_EQ(chip[0], chip[1]);
    EXPECT_EQ(text[1], "Programming MCU " + kFull15 + "100%");
    EXPECT_EQ(text[0], text[1]);
  }
}

// Nothing to program: no byte shifted, no pulse, and 12 V never put on the chip.
TEST_F(ChipOpsTest, SkippingAnAllFfImageTouchesNothing) {
  State.Image.fill(0xFF);
  State.SkipFfBytes = 1;
  ProgramMcu();
  EXPECT_EQ(Text(), "Programming MCU " + kFull15 + "100%");
  EXPECT_EQ(Count(SimOpKind::Program), 0);
  EXPECT_EQ(board.Summary().vppOnCount, 0u);
  EXPECT_EQ(RisingEdges(Accesses(), PortReg::Data, 7), 0) << "no shift clock";
  EXPECT_EQ(CounterSteps(), 2048);
  EXPECT_EQ(State.ErrorFlag, 0);
}

// The ready wait of every programmed byte: when the chip's write cycle ended (PROG rising at
// 12 V, plus the cycle) against the status read that saw it, and how much of the wait was spent
// reading the line rather than asleep.
class ReadyWaitWatch : public PortBackend {
 public:
  explicit ReadyWaitWatch(SimBoard& board) : board_(board) {}
  uint8_t Read(PortReg reg) override {
    uint8_t v = board_.Read(reg);
    if (reg == PortReg::Status && waiting_) {
      ++pollsUs;  // one port access: a microsecond of polling
      if (v & 0x20) {
        waiting_ = false;
        uint64_t seenAfter = TheClock().NowUs() - (roseUs_ + cycleUs);
        maxSeenAfterUs = std::max(maxSeenAfterUs, seenAfter);
        if (seenAfter > 2) ++seenLate;
      }
    }
    return v;
  }
  void Write(PortReg reg, uint8_t value) override {
    bool rises = reg == PortReg::Data && !(board_.DataRegister() & 0x02) && (value & 0x02);
    board_.Write(reg, value);
    if (rises && board_.VppOn()) {
      roseUs_ = TheClock().NowUs();
      waiting_ = true;
      ++bytes;
    }
  }
  std::string Describe() const override { return board_.Describe(); }
  uint64_t cycleUs = kSimWriteCycleUs;
  uint64_t pollsUs = 0, maxSeenAfterUs = 0;
  int bytes = 0, seenLate = 0;

 private:
  SimBoard& board_;
  uint64_t roseUs_ = 0;
  bool waiting_ = false;
};

// A virtual clock that adds up the time spent in sleeping waits, each of which wakes lateUs
// after its end, as on a busy machine.
class SleepTally : public VirtualClock {
 public:
  void WaitUs(uint64_t us) override {
    sleptUs += us + lateUs;
    VirtualClock::WaitUs(us + lateUs);
  }
  uint64_t sleptUs = 0, lateUs = 0;
};

// Programs the pattern image through watch on a clock whose sleeps wake lateUs late; returns
// the share of the run's time not spent asleep, the processor's share.
double ProgramWatched(ReadyWaitWatch& watch, uint64_t lateUs) {
  UsePort(&watch, 0x378);
  SleepTally tally;
  tally.lateUs = lateUs;
  Clock& before = TheClock();
  SetClock(&tally);
  PatternImage();
  ProgramMcu();
  SetClock(&before);
  return static_cast<double>(tally.NowUs() - tally.sleptUs) / static_cast<double>(tally.NowUs());
}

TEST_F(ChipOpsTest, TheReadyWaitSleepsThroughTheWriteCycleAndSeesItsEndAtOnce) {
  for (uint64_t cycle : {kSimWriteCycleUs, uint64_t{1500}, uint64_t{2000}}) {
    SCOPED_TRACE(cycle);
    board = SimBoard();
    if (cycle != kSimWriteCycleUs) UseFault("slow:" + std::to_string(cycle));
    ReadyWaitWatch watch(board);
    watch.cycleUs = cycle;
    double busyShare = ProgramWatched(watch, 0);

    EXPECT_EQ(State.ErrorFlag, 0);
    EXPECT_EQ(watch.bytes, 2048);
    for (int n = 0; n < 2048; ++n) ASSERT_EQ(board.Flash()[n], State.Image[n]) << n;
    EXPECT_TRUE(board.Log().violations.empty());
    EXPECT_LE(watch.maxSeenAfterUs, 2u) << "the end of every cycle seen within microseconds";
    // The processor's share: the ready waits poll for a few percent of the cycle, and all the
    // bus time of shifting the bytes out keeps the whole run under a tenth.
    EXPECT_LE(watch.pollsUs, 2048 * cycle / 25);
    EXPECT_LE(busyShare, 0.10);
  }
}

// On a machine whose sleeps wake 60 us late the wait learns to wake earlier: only a few bytes
// see the end of their cycle late, and the processor still idles for most of the run.
TEST_F(ChipOpsTest, TheReadyWaitWakesEarlierWhereSleepsWakeLate) {
  ReadyWaitWatch watch(board);
  double busyShare = ProgramWatched(watch, 60);
  EXPECT_EQ(State.ErrorFlag, 0);
  EXPECT_EQ(watch.bytes, 2048);
  EXPECT_GE(watch.seenLate, 1);
  EXPECT_LE(watch.seenLate, 2048 / 50);
  EXPECT_LE(busyShare, 0.10);
}

// A chip that becomes quicker mid-run (here from 2 ms to 0.3 ms a byte) costs the wait a few
// bytes of oversleeping, not the rest of the run.
TEST_F(ChipOpsTest, TheReadyWaitFollowsAChipThatBecomesQuicker) {
  UseFault("slow:2000");
  ReadyWaitWatch watch(board);
  watch.cycleUs = 2000;
  class QuickerAt : public PortBackend {
   public:
    QuickerAt(ReadyWaitWatch& inner, SimBoard& board) : inner_(inner), board_(board) {}
    uint8_t Read(PortReg reg) override { return inner_.Read(reg); }
    void Write(PortReg reg, uint8_t value) override {
      if (inner_.bytes == 100 && inner_.cycleUs == 2000) {
        board_.AddFault("slow:300");
        inner_.cycleUs = 300;
      }
      inner_.Write(reg, value);
    }
    std::string Describe() const override { return inner_.Describe(); }

   private:
    ReadyWaitWatch& inner_;
    SimBoard& board_;
  } port(watch, board);
  UsePort(&port, 0x378);
  PatternImage();
  ProgramMcu();
  EXPECT_EQ(State.ErrorFlag, 0);
  EXPECT_EQ(watch.bytes, 2048);
  EXPECT_GE(watch.seenLate, 1);
  EXPECT_LE(watch.seenLate, 10);
}

// One byte that reads busy for longer than the chip's longest write cycle (2 ms) teaches the wait
// nothing beyond that cycle: the next bytes are seen ready within the 2 ms, not after a sleep
// through the slow byte's 8.
TEST_F(ChipOpsTest, TheReadyWaitLearnsNoCycleLongerThanTheChipsLongest) {
  ReadyWaitWatch watch(board);
  class FirstByteSlow : public PortBackend {
   public:
    explicit FirstByteSlow(ReadyWaitWatch& inner) : inner_(inner) {}
    uint8_t Read(PortReg reg) override {
      uint8_t v = inner_.Read(reg);
      if (reg == PortReg::Status && inner_.bytes == 1 && TheClock().NowUs() - roseUs_ < 8000)
        v &= static_cast<uint8_t>(~0x20);
      return v;
    }
    void Write(PortReg reg, uint8_t value) override {
      int before = inner_.bytes;
      inner_.Write(reg, value);
      if (before == 0 && inner_.bytes == 1) roseUs_ = TheClock().NowUs();
    }
    std::string Describe() const override { return inner_.Describe(); }

   private:
    ReadyWaitWatch& inner_;
    uint64_t roseUs_ = 0;
  } port(watch);
  UsePort(&port, 0x378);
  PatternImage();
  ProgramMcu();
  EXPECT_EQ(State.ErrorFlag, 0);
  EXPECT_EQ(watch.bytes, 2048);
  EXPECT_LE(watch.maxSeenAfterUs, 2000u - kSimWriteCycleUs);
}

// Ctrl+C while the wait sleeps ends it then and there, with 12 V still on for the safe end.
TEST_F(ChipOpsTest, ASignalEndsASleepingReadyWaitAtOnce) {
  class SignalInSleep : public VirtualClock {
   public:
    void WaitUs(uint64_t us) override {
      if (++waits == 50) {
        Advance(us / 2);
        signalledUs = NowUs();
        std::raise(SIGINT);
      }
      VirtualClock::WaitUs(us);
    }
    int waits = 0;
    uint64_t signalledUs = 0;
  } at;
  Error error;
  ASSERT_TRUE(InstallSignalHandlers(&error)) << error.line;
  ClearInterrupt();
  SetClock(&at);
  PatternImage();
  int code = ExitCodeOf([] { ProgramMcu(); });
  uint64_t endedUs = at.NowUs();
  SetClock(&clock);
  ClearInterrupt();
  EXPECT_EQ(code, 128 + SIGINT);
  EXPECT_EQ(endedUs, at.signalledUs) << "nothing more slept or polled after the signal";
  EXPECT_EQ(Count(SimOpKind::Program), 51)
      << "the first byte is polled through, to learn the cycle";
  EXPECT_TRUE(board.VppOn());
}

// --- Verify ---

TEST_F(ChipOpsTest, VerifyOfEqualContents) {
  PatternImage();
  const std::string chip(State.Image.begin(), State.Image.begin() + 2048);
  FillChip(chip);
  testing::internal::CaptureStderr();
  VerifyMcu();
  // A match is the chip's content: its figures are said and kept.
  const Checksums figures = ChecksumsOf(reinterpret_cast<const uint8_t*>(chip.data()), chip.size());
  EXPECT_EQ(CapturedStderr(), "vemko: chip: 0x0000-0x07FF: " + FormatChecksums(figures) + "\n");
  EXPECT_EQ(State.ChipFiguresKnown, 1);
  EXPECT_EQ(State.ChipCrc32, figures.crc32);
  EXPECT_EQ(Text(), "\nVerify contents " + kFull15 + "100%Contents MATCH\n");
  EXPECT_EQ(BytesRead(), 2048);
  EXPECT_EQ(State.ErrorFlag, 0);
  EXPECT_EQ(board.ControlRegister() & 3, 2);
  out.text.clear();
  State.ShowMessages = 0;
  VerifyMcu();
  EXPECT_EQ(Text(), "\nVerify contents " + kFull15 + "100%");
}

TEST_F(ChipOpsTest, VerifyStopsAtTheFirstDifferenceAndSaysWhereOnStderr) {
  // The chip holds the pattern image with a few bytes cleared; the first of them is reported.
  // The image bytes cleared are 03 (2 bits set), 81 and C3 (2 and 4) and FC (6).
  struct Case {
    std::vector<int> cleared;
    const char* line;
  } cases[] = {
      {{0},
       "vemko: verify: first difference at 0x0000: image 03, chip 00\n"
       "vemko: verify: 1 byte differs in 1 range: 0x0000\n"
       "vemko: verify: 2 bits read 0 where the image has 1 (not erased)\n"},
      {{0x12, 0x40},
       "vemko: verify: first difference at 0x0012: image 81, chip 00\n"
       "vemko: verify: 2 bytes differ in 2 ranges: 0x0012, 0x0040\n"
       "vemko: verify: 6 bits read 0 where the image has 1 (not erased)\n"},
      {{2047},
       "vemko: verify: first difference at 0x07FF: image FC, chip 00\n"
       "vemko: verify: 1 byte differs in 1 range: 0x07FF\n"
       "vemko: verify: 6 bits read 0 where the image has 1 (not erased)\n"},
  };
  PatternImage();
  for (const Case& c : cases) {
    std::string chip(State.Image.begin(), State.Image.begin() + 2048);
    for (int a : c.cleared) chip[static_cast<size_t>(a)] = 0;
    FillChip(chip);
    for (uint8_t show : {1, 0}) {
      SCOPED_TRACE(testing::Message() << c.line << " show " << int(show));
      out.text.clear();
      recorder.log.clear();
      State.ShowMessages = show;
      State.ErrorFlag = 0;
      testing::internal::CaptureStderr();
      VerifyMcu();
      EXPECT_EQ(CapturedStderr(), c.line);
      // Standard output is as it always was; the batch face reports a difference whatever
      // ShowMessages says.
      EXPECT_EQ(Text(), "\nVerify contents " + kFull15 + "100% Verify error !!! \n");
      // The second pass reads on from the first difference to the chip's end.
      EXPECT_EQ(BytesRead(), 2048);
      EXPECT_EQ(CounterSteps(), 2048);
      EXPECT_EQ(State.DifferingBytes, std::vector<uint16_t>(c.cleared.begin(), c.cleared.end()));
      EXPECT_EQ(State.ErrorFlag, 1);
    }
  }
}

// A chip locked against reading shows a pattern: the differences are said as such, and standard
// output is the failed verify's as always.
TEST_F(ChipOpsTest, AReadProtectedChipIsNamedAsSuch) {
  const std::string image = TestData("Blinky.bin");
  State.Image.fill(0xFF);
  std::copy(image.begin(), image.end(), State.Image.begin());
  FillChip(std::vector<uint8_t>(image.begin(), image.end()));
  board.SetLockBits(true, true);
  testing::internal::CaptureStderr();
  VerifyMcu();
  const std::string err = CapturedStderr();
  EXPECT_NE(err.find("vemko: verify: 20"), std::string::npos) << err;
  EXPECT_NE(err.find(" of 2048 bytes differ, both ways ("), std::string::npos) << err;
  EXPECT_NE(err.find("): the chip reads as a read-protected one does (lock bits 1 and 2 make it "
                     "read a pattern, not its contents), unless it holds other contents and was "
                     "not erased; E clears both\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(Text(), "\nVerify contents " + kFull15 + "100% Verify error !!! \n");

  // Locked against writing only, the chip reads what it holds: no read protection is named.
  board.SetLockBits(true, false);
  out.text.clear();
  testing::internal::CaptureStderr();
  VerifyMcu();
  EXPECT_EQ(CapturedStderr().rfind("vemko: chip: 0x0000-0x07FF: ", 0), 0u);
  EXPECT_EQ(Text(), "\nVerify contents " + kFull15 + "100%Contents MATCH\n");
}

// The quiet run leaves out information, never where the chip differs.
TEST_F(ChipOpsTest, TheDifferencesAreSaidInAQuietRunToo) {
  State.Quiet = 1;
  State.Image.fill(0xFF);
  State.Image[0x100] = 0x0F;
  testing::internal::CaptureStderr();
  VerifyMcu();
  EXPECT_EQ(CapturedStderr(),
            "vemko: verify: first difference at 0x0100: image 0F, chip FF\n"
            "vemko: verify: 1 byte differs in 1 range: 0x0100\n"
            "vemko: verify: 4 bits read 1 where the image has 0 (not programmed: programming "
            "failed, or a write-locked chip)\n");
}

// After a failed verify the hex view marks every byte that differs, in colour and without.
TEST_F(ChipOpsTest, TheHexViewMarksTheDifferingBytes) {
  for (uint8_t colour : {1, 0}) {
    SCOPED_TRACE(int(colour));
    MainFace();
    State.ColorDisplay = colour;
    State.ViewOffset = 0;
    State.Image.fill(0xFF);
    State.Image[5] = 0;
    State.Image[0x21] = 0x10;
    keys.Char(13);
    VerifyMcu();
    EXPECT_EQ(State.DifferingBytes, (std::vector<uint16_t>{5, 0x21}));
    const Look mark = kHexDifference, plain = kPanelText;
    // Byte k of row r stands at column 7 + 3k of the view (1-based), row r + 1 below its title.
    auto attributeOf = [](int address, int half) {
      return Screen()
          .At(kHexViewColumn - 1 + 6 + 3 * (address % 16) + half,
              kHexViewRow - 1 + 1 + address / 16)
          .attr;
    };
    for (int address : {5, 0x21})
      for (int half : {0, 1})
        EXPECT_EQ(attributeOf(address, half), colour ? mark.colour : mark.mono) << address;
    for (int address : {4, 6, 0x20, 0x22, 0x7F})
      EXPECT_EQ(attributeOf(address, 0), colour ? plain.colour : plain.mono) << address;
  }
}

TEST_F(ChipOpsTest, VerifyOnTheMainScreen) {
  MainFace();
  for (int i = 0; i < 2; ++i) keys.Char(13);
  State.Image.fill(0xFF);
  VerifyMcu();
  EXPECT_EQ(ScreenAtKeys::RowText(25),
            std::string(12, ' ') + "Verifying..." + std::string(20, ' ') + FullBar30() + "100%  ");
  State.Image[2047] = 0;  // beyond any file length, compared all the same
  testing::internal::CaptureStderr();
  VerifyMcu();
  EXPECT_EQ(CapturedStderr(), "") << "the full-screen face is unchanged";
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Contents MATCH", "!  Verify error  !"}));
  EXPECT_EQ(State.ErrorFlag, 1);
}

TEST_F(ChipOpsTest, AStuckByteShowsUpInTheVerify) {
  UseFault("stuck:5");
  PatternImage();
  ProgramMcu();
  EXPECT_EQ(State.ErrorFlag, 0);  // programming reads nothing back
  VerifyMcu();
  EXPECT_EQ(State.ErrorFlag, 1);
  EXPECT_EQ(board.Flash()[5], 0xFF);
}

// --- Read-back ---

TEST_F(ChipOpsTest, ReadBackFillsOnlyTheChipSize) {
  std::string chip(2048, '\0');
  for (int n = 0; n < 2048; ++n) chip[n] = char(n * 13 + 1);
  FillChip(chip);
  State.Image.fill(0xEE);
  State.ImageLength = 100;
  State.ImageFromFile = 1;
  State.ErrorFlag = 0;
  ReadMcu();
  EXPECT_EQ(Text(), "\nRecovering ATMEL EEprom " + kFull15 + " 100%");
  for (int n = 0; n < 2048; ++n) ASSERT_EQ(State.Image[n], uint8_t(chip[n])) << n;
  for (int n = 2048; n < kImageSize; ++n) ASSERT_EQ(State.Image[n], 0xEE) << n;
  EXPECT_EQ(State.ImageFromFile, 0);
  EXPECT_EQ(State.ImageLength, 100);
  EXPECT_EQ(State.McuSize, 2048);
  EXPECT_EQ(State.ErrorFlag, 0);
  EXPECT_EQ(board.ControlRegister() & 3, 2);
  EXPECT_TRUE(board.Log().ops.empty());
}

TEST_F(ChipOpsTest, ReadBackOnTheMainScreen) {
  MainFace();
  State.ViewOffset = 256;
  SetWindow(2, 13, 40, 23);
  ReadMcu();
  EXPECT_EQ(ScreenAtKeys::RowText(25).substr(0, 44),
            std::string(12, ' ') + "Recovering ATMEL EEprom" + std::string(9, ' '));
  EXPECT_EQ(ScreenAtKeys::RowText(25).substr(44), FullBar30() + " 100% ");
  EXPECT_EQ(State.ViewOffset, 256);
  WindowRect w = CurrentWindow();
  EXPECT_EQ(w.left + w.top, 0);
  EXPECT_EQ(w.right, 79);
  EXPECT_EQ(w.bottom, 24);
}

}  // namespace
}  // namespace vemko::test
