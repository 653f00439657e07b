/*
 * Plays the board and the chip in its socket in software, reacting to the bits a port write
 * changes rather than to their levels. Write stores the new byte and hands old and new to OnData
 * or OnControl, which move the shift registers, the address counter and the supply. A falling
 * kProg takes a snapshot; the rising edge judges the pulse against it and then changes the chip
 * state or logs a violation. Changed chip state is marked dirty and reaches the file through Save,
 * at once or later. Pulse widths, busy times and save intervals all come from TheClock.
 */
#include "platform/sim_board.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/sim_state.h"

namespace vemko {

namespace {

// Lines of the data register. kP357 is also the lowest bit of the mode number in SimModeOf; data
// bits 4 and 5 supply the other two.
constexpr uint8_t kP357 = 0x01, kProg = 0x02, kXtal1 = 0x04, kSerialOut = 0x08, kLatch = 0x40,
                  kShiftClock = 0x80;
constexpr uint8_t kStatusReady = 0x20, kStatusSerialIn = 0x80;
// Status bits the board leaves unconnected read 1.
constexpr uint8_t kStatusUnused = static_cast<uint8_t>(~(kStatusReady | kStatusSerialIn));
// Least time between saves caused by byte writes. Without it, programming 4096 bytes one by one
// could rewrite the state file thousands of times.
constexpr uint64_t kSaveEveryUs = 250000;

// Indexed by P3.4, P3.3, P3.5/P3.7 (data bits 5, 4, 0) as a 3-bit number.
constexpr SimMode kModeTable[8] = {SimMode::ReadSignature, SimMode::ReadCode, SimMode::Erase,
                                   SimMode::Other,         SimMode::Other,    SimMode::WriteCode,
                                   SimMode::LockBit2,      SimMode::LockBit1};

// Pulses in these modes need Vpp and can change the chip; a pulse in another mode is only
// measured.
bool IsProgrammingMode(SimMode m) {
  return m == SimMode::WriteCode || m == SimMode::LockBit1 || m == SimMode::LockBit2 ||
         m == SimMode::Erase;
}

// What a read-protected chip shows instead of its contents.
uint8_t LockedPattern(uint16_t address) {
  // Depends on the address alone, so nothing of the contents shows: address 0x0123 gives 0x01 ^
  // 0x23 ^ 0x5A = 0x78.
  return static_cast<uint8_t>((address >> 8) ^ (address & 0xFF) ^ 0x5A);
}

}  // namespace

namespace {

// A size other than 0 must be a power of two, because the address counter wraps by masking with
// size - 1.
struct ChipFacts {
  SimChip chip;
  const char* name;
  uint16_t size;
  uint8_t deviceCode;  // the signature byte at address 1
};

// The empty socket first: what an unknown chip value is taken as.
constexpr ChipFacts kChips[] = {{SimChip::None, "none", 0, 0xFF},
                                {SimChip::C1051, "1051", 1024, 0x11},
                                {SimChip::C2051, "2051", 2048, 0x21},
                                {SimChip::C4051, "4051", 4096, 0x41}};

const ChipFacts& FactsOf(SimChip chip) {
  for (const ChipFacts& f : kChips)
    if (f.chip == chip) return f;
  return kChips[0];
}

}  // namespace

// The name must match exactly, and "none" is accepted. On false, chip keeps its old value.
bool ParseSimChip(const std::string& text, SimChip& chip) {
  for (const ChipFacts& f : kChips) {
    if (text == f.name) {
      chip = f.chip;
      return true;
    }
  }
  return false;
}

const char* SimChipName(SimChip chip) {
  return FactsOf(chip).name;
}

uint16_t SimChipSize(SimChip chip) {
  return FactsOf(chip).size;
}

uint8_t SimDeviceCode(SimChip chip) {
  return FactsOf(chip).deviceCode;
}

SimMode SimModeOf(uint8_t data) {
  // Data bits 5 and 4 move down to bits 2 and 1, and bit 0 stays. Data 0x21 gives 4 | 0 | 1 = 5,
  // WriteCode; 0x31 gives 4 | 2 | 1 = 7, LockBit1.
  return kModeTable[((data >> 3) & 4) | ((data >> 3) & 2) | (data & kP357)];
}

namespace {

// Digits up to max: hexadecimal after 0x where hex is allowed, else decimal (a leading 0 is no
// octal marker).
bool ParseBounded(std::string digits, bool hex, unsigned max, unsigned& value) {
  int radix = 10;
  // A bare "0x" is not taken as hexadecimal: it stays decimal and fails at the x.
  if (hex && digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    radix = 16;
    digits.erase(0, 2);
  }
  if (digits.empty()) return false;
  value = 0;
  for (char c : digits) {
    int d = c >= '0' && c <= '9'                  ? c - '0'
            : radix == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
            : radix == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                  : -1;
    if (d < 0) return false;
    value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
    // Checked after each digit, so value is at most max before the next multiplication and a long
    // number cannot wrap round to a small one, provided max times the radix fits. On false, value
    // may hold a partial result.
    if (value > max) return false;
  }
  return true;
}

}  // namespace

// Fills in only the fields that belong to the kind found, and leaves fault alone when the text is
// refused.
bool ParseSimFault(const std::string& text, SimFault& fault) {
  if (text == "busy" || text == "noerase") {
    fault.kind = text == "busy" ? SimFault::Busy : SimFault::NoErase;
    return true;
  }
  unsigned value = 0;
  if (text.rfind("stuck:", 0) == 0) {
    // Both notations work here: stuck:0x1F and stuck:31 name the same address.
    if (!ParseBounded(text.substr(6), true, kSimMaxSize - 1, value)) return false;
    fault.kind = SimFault::Stuck;
    fault.address = static_cast<uint16_t>(value);
    return true;
  }
  if (text.rfind("slow:", 0) == 0) {
    // Decimal only, so slow:0x10 is refused, and so is a cycle of 0.
    if (!ParseBounded(text.substr(5), false, kSimSlowestCycleUs, value) || value == 0) return false;
    fault.kind = SimFault::Slow;
    fault.cycleUs = static_cast<uint16_t>(value);
    return true;
  }
  return false;
}

bool SimLog::Has(SimViolationKind k) const {
  for (const SimViolation& v : violations)
    if (v.kind == k) return true;
  return false;
}

// Counts logged operations whether or not they took effect; applied is not looked at.
int SimLog::Count(SimOpKind k) const {
  int n = 0;
  for (const SimOp& op : ops) n += op.kind == k;
  return n;
}

SimBoard::SimBoard(SimChip chip) {
  InsertChip(chip);
}

// The earlier chip's contents and lock bits are replaced by a default state. Faults added with
// AddFault stay in force.
void SimBoard::InsertChip(SimChip chip) {
  SimChipState blank;
  blank.chip = chip;
  SetChipState(blank);
}

// size_ must follow the chip, since the counter's mask depends on it. The address restarts at 0
// because one left from a larger chip could lie beyond a smaller one. This alone does not mark the
// state dirty.
void SimBoard::SetChipState(const SimChipState& state) {
  state_ = state;
  size_ = SimChipSize(state.chip);
  address_ = 0;
}

void SimBoard::SetLockBits(bool lock1, bool lock2) {
  state_.lock1 = lock1;
  state_.lock2 = lock2;
}

// Faults add up over several calls: stuck addresses collect, while a later slow time replaces the
// earlier one.
bool SimBoard::AddFault(const std::string& text) {
  SimFault fault;
  if (!ParseSimFault(text, fault)) return false;
  switch (fault.kind) {
    case SimFault::Busy:
      faultBusy_ = true;
      break;
    case SimFault::NoErase:
      faultNoErase_ = true;
      break;
    case SimFault::Stuck:
      stuck_.set(fault.address);
      break;
    case SimFault::Slow:
      writeCycleUs_ = fault.cycleUs;
      break;
  }
  return true;
}

// An empty path means that the state is kept in memory only.
void SimBoard::KeepStateIn(const std::string& path) {
  statePath_ = path;
}

void SimBoard::KeepLogIn(const std::string& path) {
  logPath_ = path;
}

const char* SimViolationName(SimViolationKind k) {
  switch (k) {
    case SimViolationKind::PulseWithoutVpp:
      return "PulseWithoutVpp";
    case SimViolationKind::PulseWhileBusy:
      return "PulseWhileBusy";
    case SimViolationKind::LinesChangedDuringPulse:
      return "LinesChangedDuringPulse";
    default:
      return "VppLeftOn";
  }
}

const char* SimModeName(SimMode m) {
  static const char* const kNames[kSimModes] = {
      "ReadCode", "ReadSignature", "WriteCode", "LockBit1", "LockBit2", "Erase", "Other"};
  return kNames[static_cast<int>(m)];
}

std::string FormatSimLog(const SimBoard& board) {
  const SimLog& log = board.Log();
  // Must hold the longest of the three formats, since snprintf cuts the rest without notice. The
  // first needs about 110 characters with its numbers at full length.
  char buf[120];
  std::snprintf(buf, sizeof buf,
                "vemko simulated board log 1\ncontrol %d%d\nvpp %s\nvpp-switched-on %u\n"
                "vpp-longest-ms %llu\n",
                (board.ControlRegister() >> 1) & 1, board.ControlRegister() & 1,
                board.VppOn() ? "on" : "off", log.vppOnCount,
                static_cast<unsigned long long>(board.VppLongestUs() / 1000));
  std::string s = buf;
  std::snprintf(buf, sizeof buf, "program %d erase %d lock1 %d lock2 %d\nviolations %zu\n",
                log.Count(SimOpKind::Program), log.Count(SimOpKind::Erase),
                log.Count(SimOpKind::LockBit1), log.Count(SimOpKind::LockBit2),
                log.violations.size());
  s += buf;
  for (const SimViolation& v : log.violations) {
    std::snprintf(buf, sizeof buf, "violation %s mode %s address %04X at %llu\n",
                  SimViolationName(v.kind), SimModeName(v.mode), v.address,
                  static_cast<unsigned long long>(v.atUs));
    s += buf;
  }
  return s;
}

std::string SimBoard::Describe() const {
  if (state_.chip == SimChip::None) return "simulated board, empty socket";
  return std::string("simulated board, AT89C") + SimChipName(state_.chip);
}

// An empty socket reads as ready. busyUntilUs_ is 0 until the first write cycle; busyForever_
// overrides the clock once the busy fault has struck.
bool SimBoard::Ready() const {
  if (state_.chip == SimChip::None) return true;
  if (busyForever_) return false;
  return busyUntilUs_ == 0 || TheClock().NowUs() >= busyUntilUs_;
}

// Counts a stretch still running, which OnControl adds to the log only when it ends.
uint64_t SimBoard::VppLongestUs() const {
  if (!VppOn()) return log_.vppLongestUs;
  uint64_t now = TheClock().NowUs() - vppOnSinceUs_;
  return now > log_.vppLongestUs ? now : log_.vppLongestUs;
}

uint8_t SimBoard::Read(PortReg reg) {
  ++log_.reads;
  if (reg == PortReg::Data) return data_;
  if (reg == PortReg::Control) return control_;
  uint8_t s = kStatusUnused;
  if (Ready()) s |= kStatusReady;
  // Serial input reads inverted: a 1 at the top of inShift_ gives a 0 here. A ready chip sending 1
  // reads 0x7F, a busy one sending 0 reads 0xDF.
  if (!(inShift_ & 0x80)) s |= kStatusSerialIn;
  return s;
}

void SimBoard::Write(PortReg reg, uint8_t value) {
  ++log_.writes;
  // Activity after a Release makes the next Release do its work again.
  released_ = false;
  if (reg == PortReg::Data) {
    uint8_t old = data_;
    // Stored before OnData runs, because ChipDrivesP1 takes the mode and PROG level from data_.
    data_ = value;
    if (old != value) OnData(old, value);
  } else if (reg == PortReg::Control) {
    uint8_t old = control_;
    control_ = value;
    // Only the two low bits matter to the board; a change in the others is stored and can be read
    // back.
    if ((old ^ value) & 3) OnControl(old, value);
  }
}

uint8_t SimBoard::ChipDrivesP1() const {
  // The chip drives P1 only in the read modes, with RST at logic high and PROG high.
  if (state_.chip == SimChip::None || (control_ & 3) != 2 || !(data_ & kProg)) return 0xFF;
  switch (SimModeOf(data_)) {
    case SimMode::ReadCode:
      // Reading is blocked only with both lock bits set. The first one alone stops writes, in
      // OnProgRise.
      if (state_.lock1 && state_.lock2) return LockedPattern(address_);
      return state_.flash[address_];
    case SimMode::ReadSignature:
      if (address_ == 0) return 0x1E;
      if (address_ == 1) return SimDeviceCode(state_.chip);
      return 0xFF;
    default:
      return 0xFF;
  }
}

// One write may change several lines, so the order is fixed: load, shift, advance the address,
// then PROG. A pulse that begins in the same write as an address step therefore belongs to the new
// address.
void SimBoard::OnData(uint8_t old, uint8_t now) {
  uint8_t changed = old ^ now;
  if (changed & (kLatch | kShiftClock)) {
    // The falling latch captures the whole byte; later address steps do not alter it while it is
    // shifted out, top bit first.
    if ((changed & kLatch) && !(now & kLatch)) inShift_ = ChipDrivesP1();
    if ((changed & kShiftClock) && (now & kShiftClock)) {
      // Ones follow the byte in from below, so after eight shifts the register holds 0xFF.
      inShift_ = static_cast<uint8_t>((inShift_ << 1) | 1);
      // Outgoing bits are taken only while the latch is high, top bit first: 1,0,1,0,0,1,0,1
      // leaves 0xA5.
      if (now & kLatch)
        outShift_ = static_cast<uint8_t>((outShift_ << 1) | ((now & kSerialOut) ? 1 : 0));
    }
  }
  // The counter wraps at the chip's size: on a 2048-byte chip 0x7FF is followed by 0. Size 0 is
  // kept out because its mask would be 0xFFFF.
  if ((changed & kXtal1) && (now & kXtal1) && RstHigh() && size_ != 0)
    address_ = static_cast<uint16_t>((address_ + 1) & (size_ - 1));
  if (changed & kProg) {
    if (now & kProg) {
      OnProgRise(now);
    } else {
      progLow_ = true;
      progFellUs_ = TheClock().NowUs();
      // Mode, supply and address are those at the falling edge; the rising edge is checked against
      // them.
      progFellData_ = now;
      progFellVpp_ = VppOn();
      progFellAddress_ = address_;
      progRstChanged_ = false;
    }
  }
}

void SimBoard::OnProgRise(uint8_t now) {
  if (!progLow_) return;  // high since power-on: no pulse
  progLow_ = false;
  uint64_t t = TheClock().NowUs();
  uint64_t width = t - progFellUs_;
  SimMode mode = SimModeOf(progFellData_);
  // Every pulse is measured, even in a read mode, with an empty socket or when it is refused
  // below.
  SimPulseStats& st = log_.pulses[static_cast<int>(mode)];
  st.minUs = st.count == 0 || width < st.minUs ? width : st.minUs;
  st.maxUs = width > st.maxUs ? width : st.maxUs;
  st.lastUs = width;
  ++st.count;

  if (!IsProgrammingMode(mode) || state_.chip == SimChip::None) return;
  // Only a change of mode or of the two control bits spoils a pulse. Past this test the supply
  // noted at the falling edge held throughout.
  if (progRstChanged_ || SimModeOf(now) != mode) {
    Violation(SimViolationKind::LinesChangedDuringPulse, mode, progFellAddress_);
    return;
  }
  if (!progFellVpp_) {
    Violation(SimViolationKind::PulseWithoutVpp, mode, progFellAddress_);
    return;
  }
  SimOp op{SimOpKind::Program, progFellAddress_, 0, width, true};
  switch (mode) {
    case SimMode::WriteCode: {
      // What counts is when the pulse began, not when it ended.
      if (busyUntilUs_ != 0 && progFellUs_ < busyUntilUs_) {
        Violation(SimViolationKind::PulseWhileBusy, mode, progFellAddress_);
        return;
      }
      op.value = outShift_;
      // A locked chip or stuck address ignores the byte, yet the write is logged and the busy time
      // still runs.
      op.applied = !state_.lock1 && !stuck_.test(op.address);
      // Programming can only clear bits: 0xF0 written over 0x3C leaves 0x30. Getting ones back
      // takes an erase.
      if (op.applied) state_.flash[op.address] &= op.value;
      // The write cycle starts at the rising edge, so the pulse width is not part of it.
      busyUntilUs_ = t + writeCycleUs_;
      if (faultBusy_) busyForever_ = true;
      log_.ops.push_back(op);
      if (op.applied) Changed(false);
      return;
    }
    case SimMode::LockBit1:
    case SimMode::LockBit2:
      op.kind = mode == SimMode::LockBit1 ? SimOpKind::LockBit1 : SimOpKind::LockBit2;
      (mode == SimMode::LockBit1 ? state_.lock1 : state_.lock2) = true;
      break;
    default:  // erase
      op.kind = SimOpKind::Erase;
      // A pulse that is too short is logged as an erase with applied false and leaves flash and
      // lock bits as they were.
      op.applied = width >= kSimEraseMinUs && !faultNoErase_;
      if (op.applied) {
        state_.flash.fill(0xFF);
        state_.lock1 = state_.lock2 = false;
      }
      break;
  }
  log_.ops.push_back(op);
  // Lock and erase are saved at once, unlike byte writes.
  if (op.applied) Changed(true);
}

// Bit 1 set means RST is high, and both bits set mean Vpp is on. Going 0, 2, 3 resets the address
// at the first step and starts the Vpp stretch at the second; a direct 0 to 3 does both.
void SimBoard::OnControl(uint8_t old, uint8_t now) {
  bool wasLow = !(old & 2), isLow = !(now & 2);
  if (wasLow && !isLow) address_ = 0;  // RST rising edge
  if ((now & 3) == 3 && (old & 3) != 3) {
    ++log_.vppOnCount;
    vppOnSinceUs_ = TheClock().NowUs();
  } else if ((old & 3) == 3 && (now & 3) != 3) {
    uint64_t stretch = TheClock().NowUs() - vppOnSinceUs_;
    if (stretch > log_.vppLongestUs) log_.vppLongestUs = stretch;
  }
  if (progLow_) progRstChanged_ = true;  // the pulse is spoilt
  // Power-down writes out the bytes that the save interval held back.
  if (isLow && !wasLow && dirty_) Save();
}

void SimBoard::Violation(SimViolationKind k, SimMode m, uint16_t address) {
  log_.violations.push_back({k, m, address, TheClock().NowUs()});
}

void SimBoard::Changed(bool saveNow) {
  dirty_ = true;
  if (statePath_.empty()) return;
  // With the last save at 1000000 us, a byte at 1100000 only sets dirty_ and one at 1250000 saves.
  if (saveNow || TheClock().NowUs() - lastSaveUs_ >= kSaveEveryUs) Save();
}

void SimBoard::Save() {
  if (statePath_.empty() || !dirty_) return;
  // Set before the attempt, so a failing disk is tried again at the interval and not for every
  // byte. dirty_ stays set on failure, and only the first failure is reported.
  lastSaveUs_ = TheClock().NowUs();
  std::string error;
  if (SaveSimState(statePath_, state_, error)) {
    dirty_ = false;
  } else if (!saveFailed_) {
    saveFailed_ = true;
    NotePortProblem(error);
  }
}

void SimBoard::SafeStateNow() noexcept {
  control_ = static_cast<uint8_t>(control_ & ~0x03);
}

// Does its work once until the next Write. The Vpp violation is recorded first, so that it appears
// in the log text written below.
void SimBoard::Release() {
  if (released_) return;
  released_ = true;
  if (VppOn()) Violation(SimViolationKind::VppLeftOn, SimModeOf(data_), address_);
  Save();
  std::string error;
  if (!logPath_.empty() && !SaveSimText(logPath_, FormatSimLog(*this), "log", error) &&
      !logFailed_) {
    logFailed_ = true;
    NotePortProblem(error);
  }
}

}  // namespace vemko
