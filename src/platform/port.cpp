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
}

PortBackend* CurrentPort() {
  return backend;
}
uint16_t BoundPortBase() {
  return boundBase;
}

bool PortConnected() {
  return backend && backend->Connected();
}

std::string PortProblemReason() {
  if (PortConnected()) return {};
  return backend ? backend->Problem() : "vemko: no printer port is bound";
}

uint16_t PortRead(uint16_t address) {
  TheClock().OnBusAccess();
  CheckInterrupt();
  uint16_t offset = static_cast<uint16_t>(address - boundBase);
  if (!backend || offset > 2) return 0xFF;
  uint8_t value = backend->Read(static_cast<PortReg>(offset));
  if (PortTracing()) TracePortAccess(false, static_cast<PortReg>(offset), value);
  return value;
}

namespace {
// Every write of the control register: real-time mode while the board is powered on a real port
// (on before the write that powers it, off after the one that powers it down), the line state
// noted, the trace.
void WriteControl(PortBackend& port, uint8_t value) {
  const bool powered = (value & 0x03) != 0;
  if (powered && port.RealPort()) EnterRealTime();
  NoteControl(value);
  port.Write(PortReg::Control, value);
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
  if (!backend || offset > 2) return;
  if (offset == static_cast<uint16_t>(PortReg::Control)) {
    WriteControl(*backend, value);
    // The board is down: output that waited for the terminal goes out now.
    if ((value & 0x03) == 0) DrainOutput();
    // The board is down: a Ctrl+Z held back until now takes effect.
    if ((value & 0x02) == 0) CheckInterrupt();
    return;
  }
  backend->Write(static_cast<PortReg>(offset), value);
  if (PortTracing()) TracePortAccess(true, static_cast<PortReg>(offset), value);
}

bool PortEverConnected() {
  return everConnected;
}

bool BoardPowered() {
  return backend && (lastControl & 0x02) != 0;
}

void PowerDownIfVppOn() {
  // Real time is for the few microseconds of a pulse, never for a wait of minutes: the next
  // write that keeps the board powered enters it again.
  LeaveRealTime();
  if (!backend || (lastControl & 0x03) != 0x03) return;
  TheClock().OnBusAccess();
  WriteControl(*backend, static_cast<uint8_t>(lastControl & ~0x03));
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
    uint8_t c = port.Read(PortReg::Control);
    if (PortTracing()) TracePortAccess(false, PortReg::Control, c);
    WriteControl(port, static_cast<uint8_t>(c & ~0x03));
    port.Release();
  } catch (...) {  // NOLINT(bugprone-empty-catch)
    // Ending anyway: nothing more can be done for the port here.
  }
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
