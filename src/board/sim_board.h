// The simulated programmer board with an AT89C1051/2051/4051 (or nothing) in its socket, modelled
// from the board's wiring and the chip's flash programming modes, so that a wrong line sequence
// fails against it the way it would on the real board.
//
// Wiring (register values as software sees them):
//   data bit 0 P3.5 and P3.7, 1 P3.2/PROG, 2 XTAL1, 3 serial data into the output shift register,
//   4 P3.3, 5 P3.4, 6 load/latch of both shift registers, 7 shift clock of both.
//   control bits 1..0: 00 and 01 RST low, 10 RST at logic high, 11 12 V on RST/VPP.
//   status bit 5 RDY/BSY, bit 7 the input shift register's top bit, inverted; other bits read 1.
// The output shift register takes data bit 3 on each rising shift clock while load/latch is 1,
// most significant bit first, and drives P1 towards the chip. The input shift register loads P1
// as the chip drives it on the falling edge of load/latch and moves the next bit up on each rising
// shift clock; where the chip does not drive P1 the lines float high.
//
// Time comes from TheClock(): real chip timing on the real clock, exact and instant on the virtual
// clock (one microsecond per port access).
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/port.h"

namespace vemko {

enum class SimChip : uint8_t { None, C1051, C2051, C4051 };

constexpr int kSimMaxSize = 4096;
// The byte write cycle after PROG rises (RDY/BSY low), and the shortest PROG pulse that erases.
constexpr uint64_t kSimWriteCycleUs = 1200;
// The longest write cycle a slow chip may be given (the data sheet's limit).
constexpr unsigned kSimSlowestCycleUs = 2000;
constexpr uint64_t kSimEraseMinUs = 10000;
// The data sheet's limit on the PROG low pulse of a code byte.
constexpr uint64_t kSimProgPulseMaxUs = 110;

const char* SimChipName(SimChip chip);
uint16_t SimChipSize(SimChip chip);   // 0 for no chip
uint8_t SimDeviceCode(SimChip chip);  // 0x11, 0x21, 0x41; 0xFF for no chip

// The mode the pins P3.3, P3.4 and P3.5/P3.7 select (data bits 4, 5 and 0).
enum class SimMode : uint8_t {
  ReadCode,
  ReadSignature,
  WriteCode,
  LockBit1,
  LockBit2,
  Erase,
  Other
};
constexpr int kSimModes = 7;
SimMode SimModeOf(uint8_t data);

// A chip's contents as kept in a state file.
struct SimChipState {
  SimChip chip = SimChip::C2051;
  std::array<uint8_t, kSimMaxSize> flash;
  bool lock1 = false, lock2 = false;
  SimChipState() { flash.fill(0xFF); }
};

// A chip of a tray: its contents, the state file it is kept in ("" for a fresh chip, which goes
// nowhere when it leaves the socket) and its entry as given, which names it.
struct SimTrayChip {
  SimChipState state;
  std::string path;
  std::string name;
};

// One programming action the chip saw: a completed PROG pulse at 12 V in a programming mode.
enum class SimOpKind : uint8_t { Program, Erase, LockBit1, LockBit2 };
struct SimOp {
  SimOpKind kind;
  uint16_t address;  // Program: the address counter when PROG fell
  uint8_t value;     // Program: the byte on P1
  uint64_t pulseUs;  // how long PROG was low
  bool applied;      // false: locked, stuck byte, too short an erase pulse, or noerase
};

enum class SimViolationKind : uint8_t {
  PulseWithoutVpp,          // a PROG pulse in a programming mode without 12 V on RST/VPP
  PulseWhileBusy,           // a write-mode PROG pulse during the byte write cycle
  LinesChangedDuringPulse,  // mode pins or RST/VPP changed while PROG was low: nothing done
  VppLeftOn,                // the port released with 12 V still on RST/VPP
  ProgPulseTooLong,         // a code byte's PROG pulse longer than kSimProgPulseMaxUs
};
struct SimViolation {
  SimViolationKind kind;
  SimMode mode;
  uint16_t address;
  uint64_t atUs;
};

struct SimPulseStats {
  uint32_t count = 0;
  uint64_t minUs = 0, maxUs = 0, lastUs = 0;
};

// What a test checks afterwards, kept in this process.
struct SimLog {
  std::vector<SimOp> ops;
  std::vector<SimViolation> violations;
  // PROG low widths by the mode selected when PROG fell, whatever the RST/VPP level.
  std::array<SimPulseStats, kSimModes> pulses;
  uint64_t reads = 0, writes = 0;
  const SimPulseStats& Pulses(SimMode m) const { return pulses[static_cast<int>(m)]; }
  bool Has(SimViolationKind k) const;
  int Count(SimOpKind k) const;
};

// What the log file says, counted where the guardian process can read it after the program has
// gone (plain data in memory shared across fork).
constexpr int kSimListedViolations = 256;  // the first ones are listed, all are counted
struct SimSummary {
  uint32_t vppOnCount = 0;        // times 12 V was switched on
  uint64_t vppLongestUs = 0;      // the longest stretch of 12 V that has ended
  uint64_t progPulseMaxUs = 0;    // the widest PROG pulse that programmed a code byte
  std::array<uint32_t, 4> ops{};  // completed programming pulses by SimOpKind
  uint32_t violationCount = 0;
  uint32_t takenDown = 0;  // times the guardian powered the board down under a stopped program
  std::array<SimViolation, kSimListedViolations> listed{};
};

// The board's lines, the chip and the log's counts live in a shared anonymous mapping, so that a
// process forked from this one (the guardian) sees them as they are, not as they were at the fork.
class SimBoard : public PortBackend {
 public:
  explicit SimBoard(SimChip chip = SimChip::C2051);
  SimBoard(const SimBoard& other);
  SimBoard& operator=(const SimBoard& other);
  ~SimBoard() override;

  uint8_t Read(PortReg reg) override;
  void Write(PortReg reg, uint8_t value) override;
  // Notes 12 V left on as a violation, and saves the state file when one is kept.
  void Release() override;
  std::string Describe() const override;  // e.g. "simulated board, AT89C2051"
  // The control lines to powered down, and nothing else: no log, no state file.
  void SafeStateNow() noexcept override;
  // Counts the guardian's power-down and writes the log, so that it shows while the program is
  // still stopped.
  void NoteTakenDown() override;

  // The chip in the socket: a new chip is blank and unlocked.
  void InsertChip(SimChip chip);
  SimChip Chip() const;
  uint16_t Size() const;
  // The code memory (only the first Size() bytes belong to the chip).
  std::array<uint8_t, kSimMaxSize>& Flash();
  const std::array<uint8_t, kSimMaxSize>& Flash() const;
  bool LockBit1() const;
  bool LockBit2() const;
  void SetLockBits(bool lock1, bool lock2);
  const SimChipState& ChipState() const;
  void SetChipState(const SimChipState& state);

  // Faults (ParseSimFault): "stuck:ADDR" (the byte at ADDR never changes when programmed),
  // "slow:US" (RDY/BSY stays 0 for US microseconds after each write instead of 1.2 ms), "busy"
  // (RDY/BSY stays 0 after the first write), "noerase" (an erase does nothing). False for an
  // unknown fault.
  bool AddFault(const std::string& fault);

  // Saves the chip to path (atomically) after changes: on erase and lock pulses, when the board
  // is powered down, at least every 250 ms of programming, and on Release. A failed save is
  // reported once through NotePortProblem.
  void KeepStateIn(const std::string& path);
  // Chips put into the socket one after another, the first one now; each kept in its own file.
  void UseTray(std::vector<SimTrayChip> chips);
  // Whether a chip is left in the tray (always true without one: a person changes chips).
  bool ChipWaiting() const override;
  // The chip in the socket written back to its file (when it changed) and the next one of the
  // tray put in; nothing without a tray or once it is empty.
  void NextChip() override;
  // What names the chip in the socket: its tray entry, or the state file; "" for neither.
  std::string SocketName() const override;
  // Writes the log (FormatSimLog) to path, atomically, on every Release: so that a test outside
  // the process sees how the board was left at the end.
  void KeepLogIn(const std::string& path);

  // Lines as the chip sees them.
  uint16_t AddressCounter() const;
  uint8_t P1ToChip() const;
  uint8_t DataRegister() const;
  uint8_t ControlRegister() const;
  bool VppOn() const;
  bool RstHigh() const;
  bool Ready() const;
  // The longest stretch at 12 V so far, the one still under way included.
  uint64_t VppLongestUs() const;

  const SimLog& Log() const { return log_; }
  const SimSummary& Summary() const;
  void ClearLog();

 private:
  void OnData(uint8_t old, uint8_t now);
  void OnControl(uint8_t old, uint8_t now);
  void OnProgRise(uint8_t now);
  uint8_t ChipDrivesP1() const;
  void Record(const SimOp& op);
  void Violation(SimViolationKind k, SimMode m, uint16_t address);
  void Changed(bool saveNow);
  void Save();
  const std::string& StatePath() const;
  void WriteLog();

  struct Shared;
  static Shared* MapShared();
  Shared* s_;  // in the shared mapping

  std::bitset<kSimMaxSize> stuck_;
  bool faultBusy_ = false, faultNoErase_ = false;
  uint64_t writeCycleUs_ = kSimWriteCycleUs;

  std::string statePath_, logPath_;
  std::vector<SimTrayChip> tray_;  // the socket's chip is the one at Shared::trayAt
  bool saveFailed_ = false, logFailed_ = false;

  SimLog log_;
};

}  // namespace vemko
