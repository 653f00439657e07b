// The printer port: single-byte reads and writes at the base (data), base + 1 (status) and
// base + 2 (control), carried out by a backend (simulated board, ppdev, direct I/O, ...).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vemko {

enum class PortReg : uint8_t { Data = 0, Status = 1, Control = 2 };

class PortBackend {
 public:
  virtual ~PortBackend() = default;
  virtual uint8_t Read(PortReg reg) = 0;
  virtual void Write(PortReg reg, uint8_t value) = 0;
  // Gives the port up (ppdev PPRELEASE and close, a state file saved). Idempotent.
  virtual void Release() {}
  // For the banner and the title line, e.g. "simulated board" or "/dev/parport0".
  virtual std::string Describe() const = 0;
  // False when the port could not be opened and the board reads as not connected.
  virtual bool Connected() const { return true; }
  // Why the port is not connected, one line with the cause and the fix; "" while it is.
  virtual std::string Problem() const { return {}; }
  // RST/VPP low at once, from a crash handler: async-signal-safe calls only (no allocation, no
  // lock, no exception, no logging), the port not released.
  virtual void SafeStateNow() noexcept {}
  // For the guardian, a process forked while the port is held: the open device it keeps (-1 for
  // none), and what it must do in the new process to reach the port (false: it cannot).
  virtual int DeviceFd() const { return -1; }
  virtual bool ReachFromGuardian() { return true; }
  // In the guardian, after it has powered the board down under a stopped program: what the port
  // keeps for the user brought up to date (the simulated board's log), the port kept.
  virtual void NoteTakenDown() {}
  // True for a printer port with a board on it, where timing is real: chip operations then run
  // with real-time scheduling and programming pulses are timed.
  virtual bool RealPort() const { return false; }
  // A production run's next chip: on a real board a person changes it, so one always waits; a
  // simulated tray may be empty. NextChip comes once the person has said the next one is in.
  virtual bool ChipWaiting() const { return true; }
  virtual void NextChip() {}
  // What names the chip in the socket where the port knows it (a simulated chip's state file or
  // tray entry); "" elsewhere.
  virtual std::string SocketName() const { return {}; }
};

// The ending of every message of a port that cannot be opened: the way to go on without one.
inline constexpr char kTrySim[] = "; or use --port=sim to try the simulated board";

// A port address as the messages write it: 0x378.
std::string HexAddress(uint16_t address);

// A port that could not be opened: every read gives FF, writes go nowhere.
class DisconnectedPort : public PortBackend {
 public:
  explicit DisconnectedPort(std::string why) : why_(std::move(why)) {}
  uint8_t Read(PortReg) override { return 0xFF; }
  void Write(PortReg, uint8_t) override {}
  std::string Describe() const override { return "no port"; }
  bool Connected() const override { return false; }
  std::string Problem() const override { return why_; }

 private:
  std::string why_;
};

// Chooses the backend for a port base; called again whenever the base changes.
using PortResolver = std::function<std::unique_ptr<PortBackend>(uint16_t base)>;

void SetPortResolver(PortResolver resolver);
// Makes base the address the board answers at, resolving the backend when it changed.
void BindPort(uint16_t base);
// Installs a backend directly (tests), answering at base.
void UsePort(PortBackend* backend, uint16_t base);
PortBackend* CurrentPort();
uint16_t BoundPortBase();
// True when a port is bound and answers (not a DisconnectedPort, not a device that has failed).
bool PortConnected();
// The bound port's Problem(), or "" when it is connected.
std::string PortProblemReason();

uint16_t PortRead(uint16_t address);
void PortWrite(uint16_t address, uint8_t value);

// A problem with the port that the user must hear about once (a port that cannot be opened, a
// state file that cannot be saved): noted by backends and the port set-up, taken by the face that
// shows it (a line on stderr in the batch face, a message box on the main screen).
void NotePortProblem(const std::string& text);
// The problem noted since the last call, or "".
std::string TakePortProblem();
// A file the port keeps for the user (the simulated chip's state, its log) could not be written:
// noted as a port problem, and the run no longer ends with exit code 0.
void NotePortFileFailure(const std::string& text);
bool PortFileFailed();

// The safe end: RST/VPP low (control bits 1..0 = 00), then the port released. Never throws.
void ShutdownPort();
// The same for one backend, the data register left as it is; who names it in the port trace.
void PowerDownAndRelease(PortBackend& port, const char* who);
// The guardian's power-down under a stopped program: RST/VPP low, the port kept, nothing traced
// (the program may be stopped in the middle of a trace line). Returns the control value written.
uint8_t PowerDownForStop(PortBackend& port);

// The line of a step that a stop with the board powered ended: the board was taken down (by the
// guardian, or by the program itself after a continue the guardian had not seen), no access is
// made for the rest of the step, and the port reads as not connected meanwhile.
inline constexpr char kStoppedPowered[] =
    "vemko: error: the program was stopped with the board powered; the board was powered down";
// A step begins (a batch letter, a chip operation of a key), with its power-up sequence: a board
// taken down by a stop may be powered again.
void BeginPortStep();

// True once a port that answers has been bound in this run: only then did the safe end power a
// board down.
bool PortEverConnected();

// RST/VPP at logic high or 12 V (control bit 1 set, as last written): an operation is under way.
bool BoardPowered();

// Before any wait for a person: 12 V on RST/VPP (control bits 1..0 = 11, as last written) is
// taken off (00); every other line state is left as it is.
void PowerDownIfVppOn();
// RST/VPP low (control bits 1..0 = 00) at once, without acting on a pending signal: for what
// must wait for the board to be down while a signal is ending the program.
void PowerDownNow();

// The bound backend's SafeStateNow: for a crash handler, and anything else that cannot wait for
// the safe end.
void PortSafeStateNow() noexcept;

}  // namespace vemko
