// The simulated board driven line by line from the board's wiring and the chip's programming
// modes, without the program's own sequences; then the program's sequences against it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "board/sim_log.h"
#include "board/sim_options.h"
#include "board/sim_state.h"
#include "link/pattern.h"
#include "link/sequences.h"
#include "sim_fixture.h"

namespace vemko::test {
namespace {

constexpr uint16_t kBase = 0x378;
constexpr uint8_t P357 = 0x01, PROG = 0x02, XTAL1 = 0x04, SER = 0x08, P33 = 0x10, P34 = 0x20,
                  LATCH = 0x40, CLK = 0x80;

// Register writes by hand, each one port access (a microsecond on the virtual clock).
class SimBoardTest : public SimTest {
 public:
  void Data(uint8_t v) {
    d = v;
    PortWrite(kBase, v);
  }
  void Set(uint8_t bits, bool on) { Data(on ? d | bits : d & ~bits); }
  void Rst(uint8_t pair) { PortWrite(kBase + 2, static_cast<uint8_t>(0xF0 | pair)); }
  uint8_t Status() { return static_cast<uint8_t>(PortRead(kBase + 1)); }
  bool Ready() { return Status() & 0x20; }
  // Mode pins P3.3, P3.4, P3.5/P3.7 as in the chip's mode table; PROG and the rest kept.
  void Mode(bool p33, bool p34, bool p357) {
    Data(static_cast<uint8_t>((d & ~(P33 | P34 | P357)) | (p33 ? P33 : 0) | (p34 ? P34 : 0) |
                              (p357 ? P357 : 0)));
  }
  void ReadCodeMode() { Mode(false, false, true); }
  void SignatureMode() { Mode(false, false, false); }
  void WriteMode() { Mode(false, true, true); }
  void Lock1Mode() { Mode(true, true, true); }
  void Lock2Mode() { Mode(true, true, false); }
  void EraseMode() { Mode(true, false, false); }
  void Xtal() {
    Set(XTAL1, true);
    Set(XTAL1, false);
  }
  // RST low then high (address counter 0), PROG high.
  void Start() {
    Data(0);
    Rst(0);
    Rst(2);
    Set(PROG, true);
  }
  void ProgPulse(uint64_t lowUs = 0) {
    Set(PROG, false);
    clock.Advance(lowUs);
    Set(PROG, true);
  }
  uint8_t ShiftIn() {
    Set(LATCH, true);
    Set(LATCH, false);
    uint8_t v = 0;
    for (int i = 0; i < 8; ++i) {
      v = static_cast<uint8_t>(v << 1 | ((Status() & 0x80) ? 0 : 1));
      Set(CLK, true);
      Set(CLK, false);
    }
    return v;
  }
  void ShiftOut(uint8_t v) {
    Set(LATCH, true);
    for (int bit = 7; bit >= 0; --bit) {
      Set(SER, (v >> bit) & 1);
      Set(CLK, true);
      Set(CLK, false);
    }
    Set(LATCH, false);
  }
  // Reads n code bytes from address 0 in read-code mode.
  std::vector<uint8_t> ReadCode(int n) {
    Start();
    ReadCodeMode();
    std::vector<uint8_t> out;
    for (int i = 0; i < n; ++i) {
      out.push_back(ShiftIn());
      Xtal();
    }
    return out;
  }
  // A write-mode PROG pulse for value at address (counted from a fresh RST edge); 12 V stays on.
  void PulseByteAt(uint16_t address, uint8_t value) {
    Start();
    for (int i = 0; i < address; ++i) Xtal();
    WriteMode();
    ShiftOut(value);
    Rst(3);
    ProgPulse(2);
  }
  // Programs value at address and waits out the write cycle.
  void ProgramAt(uint16_t address, uint8_t value) {
    PulseByteAt(address, value);
    clock.Advance(kSimWriteCycleUs);
    Rst(0);
  }
  void LongPulse(void (SimBoardTest::*mode)(), uint64_t lowUs) {
    Start();
    (this->*mode)();
    Rst(3);
    ProgPulse(lowUs);
    Rst(0);
  }
  uint8_t d = 0;
};

TEST_F(SimBoardTest, AddressCounterResetsOnRstRiseAdvancesOnXtal1AndWraps) {
  struct Case {
    const char* chip;
    int size;
  } cases[] = {{"1051", 1024}, {"2051", 2048}, {"4051", 4096}};
  for (const Case& c : cases) {
    UseChip(c.chip);
    Start();
    EXPECT_EQ(board.AddressCounter(), 0);
    for (int i = 0; i < 5; ++i) Xtal();
    EXPECT_EQ(board.AddressCounter(), 5);
    Rst(3);  // high to 12 V and back: no new edge
    Rst(2);
    EXPECT_EQ(board.AddressCounter(), 5);
    Rst(1);  // 01 is RST low: 01 to 10 is an edge
    Rst(2);
    EXPECT_EQ(board.AddressCounter(), 0);
    for (int i = 0; i < c.size + 3; ++i) Xtal();
    EXPECT_EQ(board.AddressCounter(), 3) << c.chip;
    Rst(0);
    Xtal();  // RST low: the chip is not in programming mode
    Rst(3);  // low straight to 12 V is a rising edge too
    EXPECT_EQ(board.AddressCounter(), 0);
  }
}

TEST_F(SimBoardTest, SignatureBytes) {
  struct Case {
    const char* chip;
    std::vector<uint8_t> want;
  } cases[] = {{"1051", {0x1E, 0x11, 0xFF, 0xFF}},
               {"2051", {0x1E, 0x21, 0xFF, 0xFF}},
               {"4051", {0x1E, 0x41, 0xFF, 0xFF}},
               {"none", {0xFF, 0xFF, 0xFF, 0xFF}}};
  for (const Case& c : cases) {
    UseChip(c.chip);
    Start();
    SignatureMode();
    std::vector<uint8_t> got;
    for (int i = 0; i < 4; ++i) {
      got.push_back(ShiftIn());
      Xtal();
    }
    EXPECT_EQ(got, c.want) << c.chip;
  }
}

TEST_F(SimBoardTest, ReadCodeOnlyAtLogicHighWithProgHigh) {
  FillChip({0x12, 0x34, 0x00, 0xA5});
  EXPECT_EQ(ReadCode(4), (std::vector<uint8_t>{0x12, 0x34, 0x00, 0xA5}));
  Start();
  ReadCodeMode();
  Rst(3);  // 12 V: the read mode needs RST at logic high
  EXPECT_EQ(ShiftIn(), 0xFF);
  Rst(2);
  Set(PROG, false);
  EXPECT_EQ(ShiftIn(), 0xFF);
  Set(PROG, true);
  WriteMode();  // the chip reads P1 in write mode and drives nothing
  EXPECT_EQ(ShiftIn(), 0xFF);
  ReadCodeMode();
  EXPECT_EQ(ShiftIn(), 0x12);
}

TEST_F(SimBoardTest, StatusBitsInvertedAndUnusedOnes) {
  FillChip({0x00, 0xFF});
  Start();
  ReadCodeMode();
  Set(LATCH, true);
  Set(LATCH, false);
  EXPECT_EQ(Status(), 0xFF) << "top bit 0 reads 1 on status bit 7; ready; unused bits 1";
  Xtal();
  Set(LATCH, true);
  Set(LATCH, false);
  EXPECT_EQ(Status(), 0x7F);
  EXPECT_TRUE(board.Log().violations.empty());
}

TEST_F(SimBoardTest, OutputShiftRegisterShiftsOnlyWhileLatchIsHigh) {
  ShiftOut(0xA5);
  EXPECT_EQ(board.P1ToChip(), 0xA5);
  Set(SER, true);
  Set(CLK, true);  // latch low: the output register holds
  Set(CLK, false);
  EXPECT_EQ(board.P1ToChip(), 0xA5);
}

TEST_F(SimBoardTest, WriteProgramsOldAndNewThenBusyForTheWriteCycle) {
  FillChip({0xFF, 0xF0});
  Start();
  Xtal();
  WriteMode();
  ShiftOut(0x3C);
  Rst(3);
  EXPECT_TRUE(Ready());
  ProgPulse(2);
  EXPECT_FALSE(Ready());
  clock.Advance(kSimWriteCycleUs - 10);
  EXPECT_FALSE(Ready());
  clock.Advance(10);
  EXPECT_TRUE(Ready());
  EXPECT_EQ(board.Flash()[1], 0x30);  // bits only go from 1 to 0
  EXPECT_EQ(board.Flash()[0], 0xFF);
  ASSERT_EQ(board.Log().ops.size(), 1u);
  const SimOp& op = board.Log().ops[0];
  EXPECT_EQ(op.kind, SimOpKind::Program);
  EXPECT_EQ(op.address, 1);
  EXPECT_EQ(op.value, 0x3C);
  EXPECT_TRUE(op.applied);
  const SimPulseStats& p = board.Log().Pulses(SimMode::WriteCode);
  EXPECT_EQ(p.count, 1u);
  EXPECT_EQ(p.lastUs, 3u);  // the write that lowers PROG, 2 µs, the write that raises it
  EXPECT_TRUE(board.Log().violations.empty());
}

// A code byte's PROG pulse may last 1 to 110 µs: a longer one is a breach (the byte still taken as
// written), and the log names the widest.
TEST_F(SimBoardTest, ProgPulsesOverTheChipsLimitAreViolations) {
  const struct {
    uint64_t extraLowUs;  // beyond the microsecond of the write that raises PROG
    bool tooLong;
  } cases[] = {
      {0, false}, {kSimProgPulseMaxUs - 1, false}, {kSimProgPulseMaxUs, true}, {5000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extraLowUs);
    board = SimBoard(SimChip::C2051);
    UsePort(&board, kBase);
    Start();
    WriteMode();
    ShiftOut(0x5A);
    Rst(3);
    ProgPulse(c.extraLowUs);
    EXPECT_EQ(board.Summary().progPulseMaxUs, c.extraLowUs + 1);
    EXPECT_EQ(board.Log().Has(SimViolationKind::ProgPulseTooLong), c.tooLong);
    EXPECT_EQ(board.Flash()[0], 0x5A);
    std::string log = FormatSimLog(board);
    EXPECT_NE(log.find("\nprog-pulse-max-us " + std::to_string(c.extraLowUs + 1) + "\n"),
              std::string::npos)
        << log;
  }
  // Lock and erase pulses are long by design and are not counted.
  board = SimBoard(SimChip::C2051);
  UsePort(&board, kBase);
  LongPulse(&SimBoardTest::EraseMode, kSimEraseMinUs);
  EXPECT_EQ(board.Summary().progPulseMaxUs, 0u);
  EXPECT_FALSE(board.Log().Has(SimViolationKind::ProgPulseTooLong));
}

// However many violations a run makes, the log counts them all and lists the first ones.
TEST_F(SimBoardTest, LogListsTheFirstViolations) {
  Start();
  WriteMode();
  for (int i = 0; i < kSimListedViolations + 5; ++i) ProgPulse();  // without 12 V
  std::string log = FormatSimLog(board);
  EXPECT_NE(log.find("\nviolations " + std::to_string(kSimListedViolations + 5) + "\n"),
            std::string::npos);
  size_t lines = 0;
  for (size_t at = log.find("\nviolation "); at != std::string::npos;
       at = log.find("\nviolation ", at + 1))
    ++lines;
  EXPECT_EQ(lines, static_cast<size_t>(kSimListedViolations));
}

TEST_F(SimBoardTest, PulsesThatDoNothing) {
  // Without 12 V: nothing is programmed, and a write-mode pulse is a protocol violation.
  Start();
  WriteMode();
  ShiftOut(0x00);
  ProgPulse(2);
  EXPECT_EQ(board.Flash()[0], 0xFF);
  EXPECT_TRUE(Ready());
  EXPECT_TRUE(board.Log().Has(SimViolationKind::PulseWithoutVpp));
  EXPECT_TRUE(board.Log().ops.empty());

  // A second pulse inside the write cycle.
  board.ClearLog();
  Rst(3);
  ProgPulse(2);
  ShiftOut(0x0F);
  ProgPulse(2);
  EXPECT_EQ(board.Flash()[0], 0x00);
  EXPECT_TRUE(board.Log().Has(SimViolationKind::PulseWhileBusy));

  // The mode pins changed while PROG was low.
  board.ClearLog();
  clock.Advance(kSimWriteCycleUs);
  Xtal();
  Set(PROG, false);
  ReadCodeMode();
  Set(PROG, true);
  EXPECT_EQ(board.Flash()[1], 0xFF);
  EXPECT_TRUE(board.Log().Has(SimViolationKind::LinesChangedDuringPulse));
  Rst(0);
}

TEST_F(SimBoardTest, LockBitsStopProgrammingAndHideTheContents) {
  FillChip({0x55, 0xAA});
  LongPulse(&SimBoardTest::Lock1Mode, 1000000);
  EXPECT_TRUE(board.LockBit1());
  EXPECT_FALSE(board.LockBit2());
  ProgramAt(0, 0x00);
  EXPECT_EQ(board.Flash()[0], 0x55);
  EXPECT_FALSE(board.Log().ops.back().applied);
  EXPECT_EQ(ReadCode(2), (std::vector<uint8_t>{0x55, 0xAA}));  // lock bit 1 alone still reads

  LongPulse(&SimBoardTest::Lock2Mode, 1000000);
  EXPECT_TRUE(board.LockBit2());
  std::vector<uint8_t> seen = ReadCode(2);
  EXPECT_NE(seen, (std::vector<uint8_t>{0x55, 0xAA}));
  Start();
  SignatureMode();
  ShiftIn();
  Xtal();
  EXPECT_EQ(ShiftIn(), 0x21);
  EXPECT_EQ(board.Log().Count(SimOpKind::LockBit1), 1);
  EXPECT_EQ(board.Log().Count(SimOpKind::LockBit2), 1);
  EXPECT_EQ(board.Log().Pulses(SimMode::LockBit2).lastUs, 1000001u);
}

TEST_F(SimBoardTest, EraseNeedsTenMillisecondsOfProg) {
  FillChip({0x00, 0x01, 0x02});
  board.SetLockBits(true, true);
  LongPulse(&SimBoardTest::EraseMode, kSimEraseMinUs - 2);  // 9.999 ms low in all
  EXPECT_EQ(board.Flash()[0], 0x00);
  EXPECT_TRUE(board.LockBit1());
  ASSERT_EQ(board.Log().ops.size(), 1u);
  EXPECT_FALSE(board.Log().ops[0].applied);
  EXPECT_EQ(board.Log().ops[0].pulseUs, kSimEraseMinUs - 1);

  LongPulse(&SimBoardTest::EraseMode, kSimEraseMinUs - 1);
  for (int a = 0; a < 2048; ++a) ASSERT_EQ(board.Flash()[a], 0xFF) << a;
  EXPECT_FALSE(board.LockBit1());
  EXPECT_FALSE(board.LockBit2());
  EXPECT_TRUE(board.Log().ops[1].applied);

  // Erase and lock pulses do nothing without 12 V.
  FillChip({0x00});
  Start();
  EraseMode();
  ProgPulse(20000);
  Lock1Mode();
  ProgPulse(20000);
  EXPECT_EQ(board.Flash()[0], 0x00);
  EXPECT_FALSE(board.LockBit1());
}

TEST_F(SimBoardTest, Faults) {
  UseFault("stuck:0x10");
  UseFault("noerase");
  ProgramAt(0x10, 0x00);
  ProgramAt(0x11, 0x00);
  EXPECT_EQ(board.Flash()[0x10], 0xFF);
  EXPECT_EQ(board.Flash()[0x11], 0x00);
  LongPulse(&SimBoardTest::EraseMode, 20000);
  EXPECT_EQ(board.Flash()[0x11], 0x00);

  UseFault("busy");
  Start();
  WriteMode();
  Rst(3);
  EXPECT_TRUE(Ready());
  ProgPulse(2);
  clock.Advance(1000000);
  EXPECT_FALSE(Ready());

  SimBoard b;
  for (const char* bad : {"stuck:", "stuck:4096", "stuck:x", "slow", "slow:2001", ""})
    EXPECT_FALSE(b.AddFault(bad));
}

TEST_F(SimBoardTest, ASlowChipIsBusyForItsOwnWriteCycle) {
  for (uint64_t cycle : {2000u, 300u}) {
    SCOPED_TRACE(cycle);
    board = SimBoard();
    UseFault("slow:" + std::to_string(cycle));
    PulseByteAt(3, 0x12);
    clock.Advance(cycle - 5);
    EXPECT_FALSE(Ready());
    clock.Advance(5);
    EXPECT_TRUE(Ready());
    EXPECT_EQ(board.Flash()[3], 0x12);
    Rst(0);
  }
}

TEST(SimFault, Parse) {
  struct Case {
    const char* text;
    bool ok;
    SimFault::Kind kind;
    uint16_t value;  // the address, or the write cycle
  } cases[] = {
      {"busy", true, SimFault::Busy, 0},
      {"noerase", true, SimFault::NoErase, 0},
      {"stuck:0", true, SimFault::Stuck, 0},
      {"stuck:4095", true, SimFault::Stuck, 4095},
      {"stuck:010", true, SimFault::Stuck, 10},  // decimal, not octal
      {"stuck:0x10", true, SimFault::Stuck, 0x10},
      {"stuck:0X7fF", true, SimFault::Stuck, 0x7FF},
      // Leading zeros of any length, as ever.
      {"stuck:0000000000000000000000010", true, SimFault::Stuck, 10},
      {"stuck:0x00000000000000000000007ff", true, SimFault::Stuck, 0x7FF},
      {"slow:00000000000000000000000150", true, SimFault::Slow, 150},
      {"stuck:4096", false, {}, 0},
      {"stuck:0x1000", false, {}, 0},
      {"stuck:99999999999999999999", false, {}, 0},
      {"stuck:", false, {}, 0},
      {"stuck:0x", false, {}, 0},
      {"stuck:1f", false, {}, 0},
      {"stuck: 5", false, {}, 0},
      {"stuck:+5", false, {}, 0},
      {"stuck:-1", false, {}, 0},
      {"slow:1", true, SimFault::Slow, 1},
      {"slow:2000", true, SimFault::Slow, 2000},
      {"slow:0150", true, SimFault::Slow, 150},
      {"slow:2001", false, {}, 0},
      {"slow:0", false, {}, 0},
      {"slow:0x100", false, {}, 0},  // microseconds are decimal
      {"slow:", false, {}, 0},
      {"slow", false, {}, 0},
      {"slow:1.5", false, {}, 0},
      {"Busy", false, {}, 0},
      {"busy ", false, {}, 0},
      {"", false, {}, 0},
  };
  for (const Case& c : cases) {
    SimFault f;
    ASSERT_EQ(ParseSimFault(c.text, f), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(f.kind, c.kind) << c.text;
    EXPECT_EQ(c.kind == SimFault::Slow ? f.cycleUs : f.address, c.value) << c.text;
  }
}

TEST_F(SimBoardTest, EmptySocket) {
  UseChip("none");
  EXPECT_EQ(board.Describe(), "simulated board, empty socket");
  Start();
  WriteMode();
  ShiftOut(0x00);
  Rst(3);
  ProgPulse(2);
  EXPECT_TRUE(Ready());
  Rst(2);
  ReadCodeMode();
  EXPECT_EQ(ShiftIn(), 0xFF);
  EXPECT_TRUE(board.Log().ops.empty());
}

TEST_F(SimBoardTest, ReleaseWithVppOnIsAViolation) {
  Start();
  Rst(3);
  board.Release();
  EXPECT_TRUE(board.Log().Has(SimViolationKind::VppLeftOn));
  board.ClearLog();
  ShutdownPort();  // the safe end powers down first
  EXPECT_FALSE(board.VppOn());
  EXPECT_FALSE(board.Log().Has(SimViolationKind::VppLeftOn));
}

// The longest stretch at 12 V, in whole milliseconds: the one still under way counts as far as it
// has gone, a shorter one later changes nothing.
TEST_F(SimBoardTest, LogNamesTheLongestStretchAtTwelveVolts) {
  auto longest = [&] {
    std::string log = FormatSimLog(board);
    size_t at = log.find("\nvpp-longest-ms ");
    return at == std::string::npos ? std::string("missing")
                                   : log.substr(at + 16, log.find('\n', at + 1) - at - 16);
  };
  Start();
  EXPECT_EQ(longest(), "0");
  Rst(3);
  clock.Advance(2999);
  EXPECT_EQ(longest(), "2") << "whole milliseconds, rounded down";
  clock.Advance(1);
  Rst(2);
  EXPECT_EQ(longest(), "3");
  clock.Advance(50000);  // time at 5 V does not count
  Rst(3);
  clock.Advance(1000);
  Rst(0);
  EXPECT_EQ(longest(), "3");
  Rst(3);
  clock.Advance(7500);
  EXPECT_EQ(longest(), "7") << "the stretch under way";
  Rst(3);  // written again at 12 V: the same stretch goes on
  clock.Advance(600);
  Rst(2);
  EXPECT_EQ(longest(), "8");
}

// The log file tells a test outside the process how the board was left at each release.
TEST_F(SimBoardTest, LogFileWrittenOnEveryRelease) {
  board.KeepLogIn(Path("board.log"));
  PulseByteAt(3, 0x42);
  EXPECT_FALSE(FileExists("board.log"));
  board.Release();
  std::string log = ReadFile("board.log");
  EXPECT_EQ(
      log.substr(0, log.find("violation ")),
      "vemko simulated board log 1\ncontrol 11\nvpp on\nvpp-switched-on 1\n"
      "vpp-longest-ms 0\nprogram 1 erase 0 lock1 0 lock2 0\nprog-pulse-max-us 3\ntaken-down 0\n"
      "violations 1\n");
  EXPECT_NE(log.find("\nviolation VppLeftOn mode WriteCode address 0003 at "), std::string::npos)
      << log;

  ShutdownPort();  // powered down, then released again
  log = ReadFile("board.log");
  EXPECT_EQ(log.substr(0, log.find("program")),
            "vemko simulated board log 1\ncontrol 00\nvpp off\nvpp-switched-on 1\n"
            "vpp-longest-ms 0\n");

  board.KeepLogIn(Path("missing/board.log"));  // said once, as a port problem
  board.Write(PortReg::Control, 0x02);         // in use again after the release
  board.Release();
  EXPECT_NE(TakePortProblem().find("cannot save the simulated log"), std::string::npos);
  EXPECT_TRUE(PortFileFailed()) << "the run cannot end as a success";
}

TEST_F(SimBoardTest, StateFileKeepsTheChip) {
  board.KeepStateIn(Path("chip.sim"));
  PulseByteAt(3, 0x42);
  EXPECT_FALSE(FileExists("chip.sim")) << "a byte alone is saved when the board is powered down";
  Rst(0);
  EXPECT_TRUE(FileExists("chip.sim"));
  LongPulse(&SimBoardTest::Lock1Mode, 100);  // saved at once
  SimChipState st;
  bool found = false;
  Error error;
  ASSERT_TRUE(LoadSimState(Path("chip.sim"), st, found, &error)) << error.line;
  EXPECT_TRUE(found);
  EXPECT_EQ(st.chip, SimChip::C2051);
  EXPECT_EQ(st.flash[3], 0x42);
  EXPECT_EQ(st.flash[4], 0xFF);
  EXPECT_TRUE(st.lock1);
  EXPECT_FALSE(st.lock2);
  EXPECT_EQ(ReadFile("chip.sim").substr(0, 45), "vemko simulated chip 1\nchip 2051\nlocks 1 0\n00");

  ASSERT_TRUE(LoadSimState(Path("missing.sim"), st, found, &error));
  EXPECT_FALSE(found);
}

TEST_F(SimBoardTest, StateFileSaveIsNotRedirectedByAPlantedLink) {
  // A link at the name an earlier build used for its temporary file must not be written through.
  std::ofstream(Path("victim")) << "keep";
  const std::string planted = Path("chip.sim") + ".tmp" + std::to_string(::getpid());
  ASSERT_EQ(::symlink(Path("victim").c_str(), planted.c_str()), 0);
  ::chmod(Path("victim").c_str(), 0600);
  std::ofstream(Path("chip.sim")) << "old";
  ::chmod(Path("chip.sim").c_str(), 0640);
  Error error;
  ASSERT_TRUE(SaveSimText(Path("chip.sim"), "new text\n", "chip", &error)) << error.line;
  EXPECT_EQ(ReadFile("victim"), "keep");
  EXPECT_EQ(ReadFile("chip.sim"), "new text\n");
  struct stat st {};
  ASSERT_EQ(::stat(Path("chip.sim").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the file keeps its permissions";
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 3) << "victim, the planted link and chip.sim; no temporary file left";
}

TEST(SimState, FormatRoundTripAndDamage) {
  SimChipState st;
  st.chip = SimChip::C1051;
  st.flash[0] = 0x00;
  st.flash[1023] = 0x7E;
  st.lock2 = true;
  SimChipState back;
  std::string error;
  ASSERT_TRUE(ParseSimState(FormatSimState(st), back, error)) << error;
  EXPECT_EQ(back.chip, st.chip);
  EXPECT_EQ(back.flash, st.flash);
  EXPECT_EQ(back.lock2, true);

  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "line 0: empty file"},
      {"hello\n", "line 1: not a simulated chip file"},
      {"vemko simulated chip 1\nchip 8051\n", "line 2: unknown chip '8051'"},
      {"vemko simulated chip 1\nlocks 0\n", "line 2: locks takes two bits"},
      {"vemko simulated chip 1\n0000: FF\n", "line 2: bytes before the chip line"},
      {"vemko simulated chip 1\nchip 1051\n03FF: 00 00\n", "line 3: address beyond the chip"},
      {"vemko simulated chip 1\nchip 1051\n0000: 0G\n", "line 3: bad byte '0G'"},
      {"vemko simulated chip 1\nlocks 0 0\n", "line 2: no chip line"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ParseSimState(c.text, back, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

// The program's line sequences against the simulated chip.
class SequencesOnSim : public SimTest {};

TEST_F(SequencesOnSim, ReadBytesBackAfterPowerUpOrByItself) {
  FillChip({0xDE, 0xAD, 0xBE, 0xEF});
  PowerUp(kBase);
  EnterReadMode(kBase);
  std::vector<uint8_t> got;
  for (int i = 0; i < 4; ++i) {
    got.push_back(ShiftInByte(kBase));
    NextAddress(kBase);
  }
  EXPECT_EQ(got, (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
  EnterReadMode(kBase);  // restarts at address 0
  EXPECT_EQ(ShiftInByte(kBase), 0xDE);
  PowerOff(kBase);
  EXPECT_TRUE(board.Log().violations.empty());
}

TEST_F(SequencesOnSim, WriteBytesInTheCallingOrderOfProgramming) {
  UseChip("1051");
  std::vector<uint8_t> image(1024);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 37 + 1);
  PowerUp(kBase);
  EnterWriteMode(kBase);
  for (uint8_t byte : image) {
    ShiftOutByte(kBase, byte);
    StepControl(kBase, "xxxxxx11");
    PulseProg(kBase);
    int polls = 0;
    while (!(PortRead(kBase + 1) & 0x20)) ASSERT_LT(++polls, 10000);
    NextAddress(kBase);
  }
  PowerOff(kBase);
  for (size_t i = 0; i < image.size(); ++i) ASSERT_EQ(board.Flash()[i], image[i]) << i;
  EXPECT_EQ(board.Log().Count(SimOpKind::Program), 1024);
  EXPECT_TRUE(board.Log().violations.empty());
  EXPECT_FALSE(board.VppOn());
  const SimPulseStats& p = board.Log().Pulses(SimMode::WriteCode);
  EXPECT_EQ(p.count, 1024u);
  EXPECT_EQ(p.maxUs, 2u);  // one line step: a read and the write of the next step

  PowerUp(kBase);
  EnterReadMode(kBase);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(ShiftInByte(kBase), image[i]);
    NextAddress(kBase);
  }
}

TEST_F(SequencesOnSim, SignatureThroughTheLineSteps) {
  UseChip("4051");
  StepControl(kBase, "---xxx01");
  StepControl(kBase, "---xxx10");
  StepData(kBase, "xxxxxx1x");
  StepData(kBase, "xx00xxx0");
  std::vector<uint8_t> sig;
  for (int k = 0; k < 4; ++k) {
    sig.push_back(ShiftInByte(kBase));
    NextAddress(kBase);
  }
  EXPECT_EQ(sig, (std::vector<uint8_t>{0x1E, 0x41, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace vemko::test
