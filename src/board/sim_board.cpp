/*
 * Simulates the programmer board by turning register writes into line edges and applying each edge
 * to a chip model. Write stores the new value and passes the change to OnData or OnControl, which
 * move the shift registers, the address counter and the 12 V bookkeeping; a rising PROG ends in
 * OnProgRise, where a pulse is judged and may alter the chip. Read answers from the resulting
 * lines. Line and chip state sits in the shared mapping, while faults, paths, the tray and the
 * detailed log belong to the process. Changes mark the chip dirty, and Save writes it out at set
 * moments.
 */
#include "board/sim_board.h"

#include <sys/mman.h>

#include <new>

#include "board/sim_log.h"
#include "board/sim_options.h"
#include "board/sim_state.h"
#include "platform/clock.h"

namespace vemko {

namespace {

constexpr uint8_t kP357 = 0x01, kProg = 0x02, kXtal1 = 0x04, kSerialOut = 0x08, kLatch = 0x40,
                  kShiftClock = 0x80;
constexpr uint8_t kStatusReady = 0x20, kStatusSerialIn = 0x80;
// Status bits the board leaves unconnected read 1.
constexpr uint8_t kStatusUnused = static_cast<uint8_t>(~(kStatusReady | kStatusSerialIn));
constexpr uint64_t kSaveEveryUs = 250000;

// Indexed by P3.4, P3.3, P3.5/P3.7 (data bits 5, 4, 0) as a 3-bit number.
constexpr SimMode kModeTable[8] = {SimMode::ReadSignature, SimMode::ReadCode, SimMode::Erase,
                                   SimMode::Other,         SimMode::Other,    SimMode::WriteCode,
                                   SimMode::LockBit2,      SimMode::LockBit1};

bool IsProgrammingMode(SimMode m) {
  return m == SimMode::WriteCode || m == SimMode::LockBit1 || m == SimMode::LockBit2 ||
         m == SimMode::Erase;
}

// What a read-protected chip shows instead of its contents.
uint8_t LockedPattern(uint16_t address) {
  // Depends on the address alone, so a locked chip reads the same every time: address 0x0123 gives
  // 0x01 ^ 0x23 ^ 0x5A = 0x78.
  return static_cast<uint8_t>((address >> 8) ^ (address & 0xFF) ^ 0x5A);
}

}  // namespace

namespace {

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

const char* SimChipName(SimChip chip) {
  return FactsOf(chip).name;
}

uint16_t SimChipSize(SimChip chip) {
  return FactsOf(chip).size;
}

uint8_t SimDeviceCode(SimChip chip) {
  return FactsOf(chip).deviceCode;
}

// Packs data bits 5, 4 and 0 into a table index: 0x21 gives 4 + 0 + 1 = 5, WriteCode, and 0x10
// gives 2, Erase. The other data bits have no influence.
SimMode SimModeOf(uint8_t data) {
  return kModeTable[((data >> 3) & 4) | ((data >> 3) & 2) | (data & kP357)];
}

bool SimLog::Has(SimViolationKind k) const {
  for (const SimViolation& v : violations)
    if (v.kind == k) return true;
  return false;
}

int SimLog::Count(SimOpKind k) const {
  int n = 0;
  for (const SimOp& op : ops) n += op.kind == k;
  return n;
}

// Everything that changes as the program drives the board. Plain data only: it lives in a
// MAP_SHARED mapping that outlasts the program in the guardian.
struct SimBoard::Shared {
  SimChipState state;
  uint16_t size = 0;
  uint8_t data = 0, control = 0;
  uint8_t outShift = 0xFF, inShift = 0xFF;
  uint16_t address = 0;
  // 0 until the first code byte is programmed; Ready and the busy check in OnProgRise both treat 0
  // as no write cycle.
  uint64_t busyUntilUs = 0;
  bool busyForever = false;
  uint64_t vppOnSinceUs = 0;

  // The PROG pulse under way: what held when PROG fell.
  bool progLow = false;
  uint64_t progFellUs = 0;
  uint8_t progFellData = 0;
  bool progFellVpp = false;
  uint16_t progFellAddress = 0;
  // Set by OnControl when bits 1..0 change during the pulse, and kept even if they change back
  // before PROG rises.
  bool progRstChanged = false;

  size_t trayAt = 0;
  // dirty means that the chip has changes not yet saved; released makes a repeated Release do
  // nothing until the next Write.
  bool dirty = false, released = false;
  uint64_t lastSaveUs = 0;

  SimSummary summary;
};

SimBoard::SimBoard(SimChip chip) : s_(MapShared()) {
  InsertChip(chip);
}

// The copy gets a mapping of its own and then the contents, so the two boards don't drive each
// other's lines.
SimBoard::SimBoard(const SimBoard& other)
    : PortBackend(other),
      s_(MapShared()),
      stuck_(other.stuck_),
      faultBusy_(other.faultBusy_),
      faultNoErase_(other.faultNoErase_),
      writeCycleUs_(other.writeCycleUs_),
      statePath_(other.statePath_),
      logPath_(other.logPath_),
      tray_(other.tray_),
      saveFailed_(other.saveFailed_),
      logFailed_(other.logFailed_),
      log_(other.log_) {
  *s_ = *other.s_;
}

SimBoard& SimBoard::operator=(const SimBoard& other) {
  if (this == &other) return *this;
  *s_ = *other.s_;
  stuck_ = other.stuck_;
  faultBusy_ = other.faultBusy_;
  faultNoErase_ = other.faultNoErase_;
  writeCycleUs_ = other.writeCycleUs_;
  statePath_ = other.statePath_;
  logPath_ = other.logPath_;
  tray_ = other.tray_;
  saveFailed_ = other.saveFailed_;
  logFailed_ = other.logFailed_;
  log_ = other.log_;
  return *this;
}

SimBoard::~SimBoard() {
  // The object was built with placement new, so its destructor has to be called by hand before the
  // memory is unmapped.
  s_->~Shared();
  ::munmap(s_, sizeof(Shared));
}

SimBoard::Shared* SimBoard::MapShared() {
  // MAP_SHARED is what lets a forked process see later changes; a private mapping would split into
  // separate copies at the first write after the fork.
  void* p = ::mmap(nullptr, sizeof(SimBoard::Shared), PROT_READ | PROT_WRITE,
                   MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return new (p) SimBoard::Shared();
}

void SimBoard::InsertChip(SimChip chip) {
  SimChipState blank;
  blank.chip = chip;
  SetChipState(blank);
}

// size must follow the chip and address must restart at 0, because the counter wraps by size and
// indexes flash without a further check.
void SimBoard::SetChipState(const SimChipState& state) {
  s_->state = state;
  s_->size = SimChipSize(state.chip);
  s_->address = 0;
}

void SimBoard::SetLockBits(bool lock1, bool lock2) {
  s_->state.lock1 = lock1;
  s_->state.lock2 = lock2;
}

SimChip SimBoard::Chip() const {
  return s_->state.chip;
}
uint16_t SimBoard::Size() const {
  return s_->size;
}
std::array<uint8_t, kSimMaxSize>& SimBoard::Flash() {
  return s_->state.flash;
}
const std::array<uint8_t, kSimMaxSize>& SimBoard::Flash() const {
  return s_->state.flash;
}
bool SimBoard::LockBit1() const {
  return s_->state.lock1;
}
bool SimBoard::LockBit2() const {
  return s_->state.lock2;
}
const SimChipState& SimBoard::ChipState() const {
  return s_->state;
}
uint16_t SimBoard::AddressCounter() const {
  return s_->address;
}
uint8_t SimBoard::P1ToChip() const {
  return s_->outShift;
}
uint8_t SimBoard::DataRegister() const {
  return s_->data;
}
uint8_t SimBoard::ControlRegister() const {
  return s_->control;
}
bool SimBoard::VppOn() const {
  return (s_->control & 3) == 3;
}
bool SimBoard::RstHigh() const {
  return (s_->control & 2) != 0;
}
const SimSummary& SimBoard::Summary() const {
  return s_->summary;
}
// vppOnSinceUs is left alone, so a 12 V stretch still under way is later counted from its real
// start, not from the clearing.
void SimBoard::ClearLog() {
  log_ = SimLog{};
  s_->summary = SimSummary{};
}

// Faults add up over several calls, and text that does not parse leaves the board unchanged. A
// slow fault replaces the cycle length for later writes; a cycle already running keeps its end
// time.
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

void SimBoard::KeepStateIn(const std::string& path) {
  statePath_ = path;
}

void SimBoard::UseTray(std::vector<SimTrayChip> chips) {
  tray_ = std::move(chips);
  s_->trayAt = 0;
  // A change made to the previous chip must not cause a save under the first tray chip's path.
  s_->dirty = false;
  if (!tray_.empty()) SetChipState(tray_[0].state);
}

bool SimBoard::ChipWaiting() const {
  // With three chips, trayAt 0 and 1 answer true and 2 answers false. Adding 1 on the left avoids
  // size() - 1, which would wrap for an empty tray.
  return tray_.empty() || s_->trayAt + 1 < tray_.size();
}

void SimBoard::NextChip() {
  if (tray_.empty() || s_->trayAt + 1 >= tray_.size()) return;
  // Has to come before trayAt moves on, since StatePath follows trayAt and the old chip would
  // otherwise be written to the next one's file.
  Save();
  // The next file's failure is its own, said in its turn.
  saveFailed_ = false;
  // Still set here if the chip had no path or its save failed; the mark must not pass to the next
  // chip.
  s_->dirty = false;
  ++s_->trayAt;
  SetChipState(tray_[s_->trayAt].state);
}

std::string SimBoard::SocketName() const {
  return tray_.empty() ? statePath_ : tray_[s_->trayAt].name;
}

const std::string& SimBoard::StatePath() const {
  return tray_.empty() ? statePath_ : tray_[s_->trayAt].path;
}

void SimBoard::KeepLogIn(const std::string& path) {
  logPath_ = path;
}

std::string SimBoard::Describe() const {
  if (s_->state.chip == SimChip::None) return "simulated board, empty socket";
  return std::string("simulated board, AT89C") + SimChipName(s_->state.chip);
}

// An empty socket counts as ready before any busy state is looked at. The cycle is over at exactly
// busyUntilUs.
bool SimBoard::Ready() const {
  if (s_->state.chip == SimChip::None) return true;
  if (s_->busyForever) return false;
  return s_->busyUntilUs == 0 || TheClock().NowUs() >= s_->busyUntilUs;
}

uint64_t SimBoard::VppLongestUs() const {
  uint64_t longest = s_->summary.vppLongestUs;
  if (!VppOn()) return longest;
  // The summary holds only stretches that have ended, so the running one is measured here without
  // being stored.
  uint64_t now = TheClock().NowUs() - s_->vppOnSinceUs;
  return now > longest ? now : longest;
}

uint8_t SimBoard::Read(PortReg reg) {
  ++log_.reads;
  if (reg == PortReg::Data) return s_->data;
  if (reg == PortReg::Control) return s_->control;
  uint8_t s = kStatusUnused;
  if (Ready()) s |= kStatusReady;
  // The line is inverted: with the chip ready, a top bit of 1 gives status 0x5F | 0x20 = 0x7F, and
  // a top bit of 0 gives 0xFF.
  if (!(s_->inShift & 0x80)) s |= kStatusSerialIn;
  return s;
}

// The register is stored before the handler runs, because VppOn, RstHigh and ChipDrivesP1 read the
// stored value and must see the new levels. Rewriting the same value makes no edge.
void SimBoard::Write(PortReg reg, uint8_t value) {
  ++log_.writes;
  s_->released = false;
  if (reg == PortReg::Data) {
    uint8_t old = s_->data;
    s_->data = value;
    if (old != value) OnData(old, value);
  } else if (reg == PortReg::Control) {
    uint8_t old = s_->control;
    s_->control = value;
    if ((old ^ value) & 3) OnControl(old, value);
  }
}

uint8_t SimBoard::ChipDrivesP1() const {
  // The chip drives P1 only in the read modes, with RST at logic high and PROG high.
  if (s_->state.chip == SimChip::None || (s_->control & 3) != 2 || !(s_->data & kProg)) return 0xFF;
  switch (SimModeOf(s_->data)) {
    case SimMode::ReadCode:
      // Reading is blocked only with both lock bits set; lock bit 1 alone already stops
      // programming in OnProgRise.
      if (s_->state.lock1 && s_->state.lock2) return LockedPattern(s_->address);
      return s_->state.flash[s_->address];
    case SimMode::ReadSignature:
      if (s_->address == 0) return 0x1E;
      if (s_->address == 1) return SimDeviceCode(s_->state.chip);
      return 0xFF;
    default:
      return 0xFF;
  }
}

// Several lines may change in one write, and the order here decides the result. A latch load comes
// before the shift and sees the address before XTAL1 advances it, while a falling PROG records the
// address after the advance.
void SimBoard::OnData(uint8_t old, uint8_t now) {
  uint8_t changed = old ^ now;
  if (changed & (kLatch | kShiftClock)) {
    if ((changed & kLatch) && !(now & kLatch)) s_->inShift = ChipDrivesP1();
    if ((changed & kShiftClock) && (now & kShiftClock)) {
      // Moves the next bit to the top, where Read finds it: 0x41 becomes 0x83. Ones fill in from
      // below.
      s_->inShift = static_cast<uint8_t>((s_->inShift << 1) | 1);
      if (now & kLatch)
        s_->outShift = static_cast<uint8_t>((s_->outShift << 1) | ((now & kSerialOut) ? 1 : 0));
    }
  }
  // The mask works because the sizes are powers of two: on a 2048-byte chip 2047 + 1 wraps to 0.
  // Size 0 is excluded, as its mask would let the counter run past the flash array.
  if ((changed & kXtal1) && (now & kXtal1) && RstHigh() && s_->size != 0)
    s_->address = static_cast<uint16_t>((s_->address + 1) & (s_->size - 1));
  if (changed & kProg) {
    if (now & kProg) {
      OnProgRise(now);
    } else {
      s_->progLow = true;
      s_->progFellUs = TheClock().NowUs();
      s_->progFellData = now;
      s_->progFellVpp = VppOn();
      s_->progFellAddress = s_->address;
      s_->progRstChanged = false;
    }
  }
}

// Judges the pulse by what was recorded when PROG fell. Widths are counted for every mode first;
// the checks after that decide whether the chip reacts.
void SimBoard::OnProgRise(uint8_t now) {
  if (!s_->progLow) return;  // high since power-on: no pulse
  s_->progLow = false;
  uint64_t t = TheClock().NowUs();
  uint64_t width = t - s_->progFellUs;
  SimMode mode = SimModeOf(s_->progFellData);
  SimPulseStats& st = log_.pulses[static_cast<int>(mode)];
  st.minUs = st.count == 0 || width < st.minUs ? width : st.minUs;
  st.maxUs = width > st.maxUs ? width : st.maxUs;
  st.lastUs = width;
  ++st.count;

  if (!IsProgrammingMode(mode) || s_->state.chip == SimChip::None) return;
  // Tested before the 12 V check, so a pulse that loses 12 V midway is reported as changed lines.
  if (s_->progRstChanged || SimModeOf(now) != mode) {
    Violation(SimViolationKind::LinesChangedDuringPulse, mode, s_->progFellAddress);
    return;
  }
  if (!s_->progFellVpp) {
    Violation(SimViolationKind::PulseWithoutVpp, mode, s_->progFellAddress);
    return;
  }
  SimOp op{SimOpKind::Program, s_->progFellAddress, 0, width, true};
  switch (mode) {
    case SimMode::WriteCode: {
      // The start of the pulse counts, not its end: after a rise at 5000 with a 1200 us cycle, a
      // fall at 6199 is refused and one at 6200 is accepted.
      if (s_->busyUntilUs != 0 && s_->progFellUs < s_->busyUntilUs) {
        Violation(SimViolationKind::PulseWhileBusy, mode, s_->progFellAddress);
        return;
      }
      if (width > s_->summary.progPulseMaxUs) s_->summary.progPulseMaxUs = width;
      // Out of the chip's limits: what the byte becomes is not known, so it is taken as written
      // and only the breach is noted.
      if (width > kSimProgPulseMaxUs)
        Violation(SimViolationKind::ProgPulseTooLong, mode, s_->progFellAddress);
      op.value = s_->outShift;
      op.applied = !s_->state.lock1 && !stuck_.test(op.address);
      // Programming can only clear bits, so 0xF0 programmed with 0x3C becomes 0x30; getting ones
      // back takes an erase.
      if (op.applied) s_->state.flash[op.address] &= op.value;
      // The write cycle runs even if a lock bit or a stuck byte kept the value from changing.
      s_->busyUntilUs = t + writeCycleUs_;
      if (faultBusy_) s_->busyForever = true;
      Record(op);
      if (op.applied) Changed(false);
      return;
    }
    case SimMode::LockBit1:
    case SimMode::LockBit2:
      op.kind = mode == SimMode::LockBit1 ? SimOpKind::LockBit1 : SimOpKind::LockBit2;
      (mode == SimMode::LockBit1 ? s_->state.lock1 : s_->state.lock2) = true;
      break;
    default:  // erase
      op.kind = SimOpKind::Erase;
      // A pulse that is too short, or the noerase fault, is still recorded below, but with applied
      // false and no change to the chip.
      op.applied = width >= kSimEraseMinUs && !faultNoErase_;
      if (op.applied) {
        // Fills the whole array whatever the chip's size, and clears stuck bytes too, since stuck_
        // affects programming only.
        s_->state.flash.fill(0xFF);
        s_->state.lock1 = s_->state.lock2 = false;
      }
      break;
  }
  Record(op);
  if (op.applied) Changed(true);
}

void SimBoard::OnControl(uint8_t old, uint8_t now) {
  bool wasLow = !(old & 2), isLow = !(now & 2);
  // Going from logic high to 12 V is no rising edge, so the address reached by XTAL1 pulses
  // survives switching on the programming voltage.
  if (wasLow && !isLow) s_->address = 0;  // RST rising edge
  if ((now & 3) == 3 && (old & 3) != 3) {
    ++s_->summary.vppOnCount;
    s_->vppOnSinceUs = TheClock().NowUs();
  } else if ((old & 3) == 3 && (now & 3) != 3) {
    uint64_t stretch = TheClock().NowUs() - s_->vppOnSinceUs;
    if (stretch > s_->summary.vppLongestUs) s_->summary.vppLongestUs = stretch;
  }
  if (s_->progLow) s_->progRstChanged = true;  // the pulse is spoilt
  if (isLow && !wasLow && s_->dirty) Save();
}

// Goes to both records: the full entry to this process's log, the count to the summary that a
// forked process can read.
void SimBoard::Record(const SimOp& op) {
  log_.ops.push_back(op);
  ++s_->summary.ops[static_cast<int>(op.kind)];
}

void SimBoard::Violation(SimViolationKind k, SimMode m, uint16_t address) {
  SimViolation v{k, m, address, TheClock().NowUs()};
  log_.violations.push_back(v);
  SimSummary& sum = s_->summary;
  // Once the list is full, later violations raise the count without being listed, so
  // violationCount may exceed the length of the list.
  if (sum.violationCount < kSimListedViolations) sum.listed[sum.violationCount] = v;
  ++sum.violationCount;
}

// Limits file writes while many bytes are programmed. A change that comes too soon stays dirty
// until a later change, RST going low, NextChip or Release saves it.
void SimBoard::Changed(bool saveNow) {
  s_->dirty = true;
  if (StatePath().empty()) return;
  if (saveNow || TheClock().NowUs() - s_->lastSaveUs >= kSaveEveryUs) Save();
}

void SimBoard::Save() {
  if (StatePath().empty() || !s_->dirty) return;
  // Set before the attempt, so that a failing path is also retried at most once per interval
  // during programming.
  s_->lastSaveUs = TheClock().NowUs();
  Error error;
  if (SaveSimState(StatePath(), s_->state, &error)) {
    s_->dirty = false;
  } else if (!saveFailed_) {
    // Only the message is held back after the first failure; dirty stays set and saving is tried
    // again.
    saveFailed_ = true;
    NotePortFileFailure(error.line);
  }
}

// Changes the control byte directly instead of through Write, so OnControl and its save do not
// run. The stretch must be taken first, because VppOn reads the bits cleared at the end.
void SimBoard::SafeStateNow() noexcept {
  // The stretch at 12 V ends here, where the lines drop; nothing is saved from a crash handler.
  if (VppOn()) {
    uint64_t stretch = TheClock().NowUs() - s_->vppOnSinceUs;
    if (stretch > s_->summary.vppLongestUs) s_->summary.vppLongestUs = stretch;
  }
  s_->control = static_cast<uint8_t>(s_->control & ~0x03);
}

void SimBoard::NoteTakenDown() {
  ++s_->summary.takenDown;
  WriteLog();
}

void SimBoard::Release() {
  if (s_->released) return;
  s_->released = true;
  // Noted before WriteLog so that the file written by this call includes it.
  if (VppOn()) Violation(SimViolationKind::VppLeftOn, SimModeOf(s_->data), s_->address);
  Save();
  WriteLog();
}

// The write is attempted on each call when a path is set; logFailed_ only keeps a second failure
// from being reported.
void SimBoard::WriteLog() {
  Error error;
  if (!logPath_.empty() && !SaveSimText(logPath_, FormatSimLog(*this), "log", &error) &&
      !logFailed_) {
    logFailed_ = true;
    NotePortFileFailure(error.line);
  }
}

}  // namespace vemko
