#include "platform/port.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/guardian.h"
#include "platform/output.h"
#include "platform/port_trace.h"
#include "platform/realtime.h"
#include "platform/signals.h"

namespace vemko {

std::string HexAddress(uint16_t address) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%X", address);
  return buf;
}

namespace {
PortResolver resolver;
void LetGo(PortBackend* port);
std::unique_ptr<PortBackend> owned;
PortBackend* backend = nullptr;
uint16_t boundBase = 0;
bool resolved = false;
// The control register as last written, so that a key wait can tell 12 V is on without an
// access of its own.
uint8_t lastControl = 0;
bool everConnected = false;
// A stop with the board powered took it down: no access until the next power-up.
bool stoppedPowered = false;

void NoteControl(uint8_t value) {
  lastControl = value;
  SetTerminalStopsHeld((value & 0x02) != 0);
}
}  // namespace

void SetPortResolver(PortResolver r) {
  resolver = std::move(r);
  resolved = false;
}

void BindPort(uint16_t base) {
  if (resolved && base == boundBase) return;
  // The port given up is left idle, whatever the board was doing.
  if (backend) LetGo(backend);
  boundBase = base;
  resolved = true;
  NoteControl(0);
  stoppedPowered = false;
  if (resolver) {
    owned = resolver(base);
    backend = owned.get();
    if (backend && backend->Connected()) {
      everConnected = true;
      StartGuardian(*backend);
    }
  } else {
    owned.reset();
    backend = nullptr;
  }
}

void UsePort(PortBackend* b, uint16_t base) {
  owned.reset();
  resolver = nullptr;
  backend = b;
  boundBase = base;
  resolved = true;
  NoteControl(0);
  stoppedPowered = false;
}

PortBackend* CurrentPort() {
  return backend;
}
uint16_t BoundPortBase() {
  return boundBase;
}

bool PortConnected() {
  return backend && backend->Connected() && !stoppedPowered;
}

std::string PortProblemReason() {
  if (PortConnected()) return {};
  if (backend && stoppedPowered) return kStoppedPowered;
  return backend ? backend->Problem() : "vemko: no printer port is bound";
}

namespace {
void WriteControl(PortBackend& port, uint8_t value);

// Before and after every access: whether a stop with the board powered has taken it down. The
// guardian notes that it did; a continue after a stop it had seen but not yet acted on (shorter
// than its two looks) is taken for one too, a continue of a program it never saw stopped is not.
// The safe state is written again here when an access may have followed the guardian's (the stop
// fell between the check before it and the access) and when the guardian did not act.
bool StoppedPowered(bool afterAccess) {
  if (stoppedPowered) return true;
  if (!afterAccess) NoteAccessForGuardian();
  const bool continued = TakeContinue();
  uint8_t guardianWrote = 0;
  const bool guardian = GuardianTookBoardDown(&guardianWrote);
  if (!guardian && !(continued && BoardPowered() && ContinueMayEndAStop())) return false;
  stoppedPowered = true;
  const uint8_t down = static_cast<uint8_t>(lastControl & ~0x03);
  if (PortTracing()) {
    char note[96];
    std::snprintf(note, sizeof note,
                  guardian ? "the program was stopped with the board powered: the guardian wrote "
                             "control %02X"
                           : "the program was continued with the board powered: control %02X",
                  guardian ? guardianWrote : down);
    TracePortNote(note);
  }
  if (afterAccess || !guardian) {
    TheClock().OnBusAccess();
    WriteControl(*backend, down);
  } else {
    NoteControl(down);
    NoteBoardPoweredForGuardian(false);
    LeaveRealTime();
  }
  NotePortProblem(kStoppedPowered);
  return true;
}
}  // namespace

void BeginPortStep() {
  stoppedPowered = false;
  TakeContinue();
  ForgetGuardianTakeDown();
}

uint16_t PortRead(uint16_t address) {
  TheClock().OnBusAccess();
  CheckInterrupt();
  uint16_t offset = static_cast<uint16_t>(address - boundBase);
  if (!backend || offset > 2 || StoppedPowered(false)) return 0xFF;
  if (PortTracing()) TracePortAttempt(false, static_cast<PortReg>(offset), 0);
  uint8_t value = backend->Read(static_cast<PortReg>(offset));
  if (PortTracing()) TracePortAccess(false, static_cast<PortReg>(offset), value);
  // What a read after the board was taken down gives is no answer of the chip.
  return StoppedPowered(true) ? 0xFF : value;
}

namespace {
// Every write of the control register: real-time mode while the board is powered on a real port
// (on before the write that powers it, off after the one that powers it down), the line state
// noted, the trace.
void WriteControl(PortBackend& port, uint8_t value) {
  const bool powered = (value & 0x03) != 0;
  if (powered && port.RealPort()) EnterRealTime();
  NoteControl(value);
  // The guardian watches from before the write that powers the board till after the one that
  // powers it down.
  if ((value & 0x02) != 0) NoteBoardPoweredForGuardian(true);
  if (PortTracing()) TracePortAttempt(true, PortReg::Control, value);
  port.Write(PortReg::Control, value);
  if ((value & 0x02) == 0) NoteBoardPoweredForGuardian(false);
  if (PortTracing()) {
    TracePortAccess(true, PortReg::Control, value);
    if (!powered) FlushPortTrace();
  }
  if (!powered) LeaveRealTime();
}
}  // namespace

void PortWrite(uint16_t address, uint8_t value) {
  TheClock().OnBusAccess();
  CheckInterrupt();
  uint16_t offset = static_cast<uint16_t>(address - boundBase);
  if (!backend || offset > 2 || StoppedPowered(false)) return;
  if (offset == static_cast<uint16_t>(PortReg::Control)) {
    WriteControl(*backend, value);
    if (StoppedPowered(true)) return;
    // The board is down: output that waited for the terminal goes out now.
    if ((value & 0x03) == 0) DrainOutput();
    // The board is down: a Ctrl+Z held back until now takes effect.
    if ((value & 0x02) == 0) CheckInterrupt();
    return;
  }
  if (PortTracing()) TracePortAttempt(true, static_cast<PortReg>(offset), value);
  backend->Write(static_cast<PortReg>(offset), value);
  if (PortTracing()) TracePortAccess(true, static_cast<PortReg>(offset), value);
  StoppedPowered(true);
}

bool PortEverConnected() {
  return everConnected;
}

bool BoardPowered() {
  return backend && (lastControl & 0x02) != 0;
}

namespace {
// RST/VPP low when the lines noted are one of those in on; real time is left in any case.
void PowerDownFrom(bool (*on)(uint8_t lines)) {
  // Real time is for the few microseconds of a pulse, never for a wait of minutes: the next
  // write that keeps the board powered enters it again.
  LeaveRealTime();
  if (!backend || stoppedPowered || !on(lastControl & 0x03)) return;
  TheClock().OnBusAccess();
  WriteControl(*backend, static_cast<uint8_t>(lastControl & ~0x03));
}
}  // namespace

void PowerDownIfVppOn() {
  PowerDownFrom([](uint8_t lines) { return lines == 0x03; });
}

void PowerDownNow() {
  PowerDownFrom([](uint8_t lines) { return lines != 0; });
}

namespace {
std::string portProblem;
}  // namespace

void NotePortProblem(const std::string& text) {
  if (text.empty() || portProblem == text) return;
  if (!portProblem.empty()) portProblem += '\n';
  portProblem += text;
}

namespace {
bool portFileFailed = false;
}  // namespace

void NotePortFileFailure(const std::string& text) {
  portFileFailed = true;
  NotePortProblem(text);
}

bool PortFileFailed() {
  return portFileFailed;
}

std::string TakePortProblem() {
  std::string p;
  p.swap(portProblem);
  return p;
}

void PowerDownAndRelease(PortBackend& port, const char* who) {
  try {
    PortSequence named(who);
    if (PortTracing()) TracePortAttempt(false, PortReg::Control, 0);
    uint8_t c = port.Read(PortReg::Control);
    if (PortTracing()) TracePortAccess(false, PortReg::Control, c);
    WriteControl(port, static_cast<uint8_t>(c & ~0x03));
    port.Release();
  } catch (...) {  // NOLINT(bugprone-empty-catch)
    // Ending anyway: nothing more can be done for the port here.
  }
}

uint8_t PowerDownForStop(PortBackend& port) {
  const uint8_t down = static_cast<uint8_t>(port.Read(PortReg::Control) & ~0x03);
  port.Write(PortReg::Control, down);
  port.NoteTakenDown();
  return down;
}

namespace {
// The guardian goes only once the port is safe and let go, so that an end in between still
// leaves the board powered down.
void LetGo(PortBackend* port) {
  PowerDownAndRelease(*port, "SafeEnd");
  LeaveRealTime();
  DismissGuardian();
}
}  // namespace

void PortSafeStateNow() noexcept {
  if (PortBackend* b = backend) b->SafeStateNow();
}

void ShutdownPort() {
  NoteControl(static_cast<uint8_t>(lastControl & ~0x03));
  if (backend) LetGo(backend);
}

}  // namespace vemko
