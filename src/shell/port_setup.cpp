#include "shell/port_setup.h"

#include <set>

#include "board/direct_port.h"
#include "board/sim_board.h"
#include "board/sim_options.h"
#include "board/sim_state.h"
#include "board/sim_tray.h"
#include "platform/error_line.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace vemko {

namespace {

// The one simulated board of the run, seen at whatever base is bound.
class SimAtBase : public PortBackend {
 public:
  explicit SimAtBase(std::shared_ptr<SimBoard> board) : board_(std::move(board)) {}
  uint8_t Read(PortReg reg) override { return board_->Read(reg); }
  void Write(PortReg reg, uint8_t value) override { board_->Write(reg, value); }
  void Release() override { board_->Release(); }
  std::string Describe() const override { return board_->Describe(); }
  void SafeStateNow() noexcept override { board_->SafeStateNow(); }
  bool ChipWaiting() const override { return board_->ChipWaiting(); }
  void NextChip() override { board_->NextChip(); }
  std::string SocketName() const override { return board_->SocketName(); }
  void NoteTakenDown() override { board_->NoteTakenDown(); }

 private:
  std::shared_ptr<SimBoard> board_;
};

struct SimSlot {
  // Held for the run, so that a second run on the same state file cannot overwrite this one's.
  std::unique_ptr<FileLock> lock;
  SimTray tray;  // read before anything runs, its files locked
  std::shared_ptr<SimBoard> board;
  std::string failure;
  bool made = false;
};

// What the resolver keeps for the whole run.
struct ResolverState {
  SimSlot sim;
  std::set<std::string> warnedOf;  // devices whose driver has been warned of
};

// Builds the simulated board: the chip from the state file when there is one, else a blank chip
// of the type asked; the faults; and the state file kept from now on.
void MakeSimBoard(const HostOptions& o, SimSlot& slot) {
  slot.made = true;
  SimChip chip = SimChip::C2051;
  ParseSimChip(o.simChip, chip);
  auto board = std::make_shared<SimBoard>(chip);
  for (const std::string& f : o.simFaults) board->AddFault(f);
  if (!o.simLog.empty()) board->KeepLogIn(o.simLog);
  if (!slot.tray.chips.empty()) board->UseTray(slot.tray.chips);
  if (!o.simState.empty()) {
    SimChipState state;
    bool found = false;
    bool busy = false;
    Error err;
    if (!LockBeside(o.simState, &slot.lock, &busy, &err)) {
      slot.failure = busy ? "vemko: simulated chip in use: another run holds '" +
                                PrintableName(o.simState) + "'; wait for it to end"
                          : err.line;
      return;
    }
    if (!LoadSimState(o.simState, state, found, &err)) {
      slot.failure = err.line;
      return;
    }
    if (found) board->SetChipState(state);
    board->KeepStateIn(o.simState);
    if (!found && !SaveSimState(o.simState, board->ChipState(), &err)) {
      slot.failure = err.line;
      return;
    }
  }
  slot.board = std::move(board);
}

std::unique_ptr<PortBackend> Disconnected(const std::string& why) {
  NotePortProblem(why);
  return std::make_unique<DisconnectedPort>(why);
}

std::string UsbPrinterText(const std::string& device) {
  return "vemko: cannot use " + PrintableName(device) +
         ": it is a USB printer cable, and USB printer cables can never drive the board: they "
         "carry only print data; the board needs a printer port (/dev/parportN) on the mainboard "
         "or on a PCI, PCIe or ExpressCard card" +
         kTrySim;
}

// The board's pulses are timed by the program, one register access at a time: a port whose
// accesses travel over USB (or through a driver other than the PC's own) cannot keep them.
void WarnOfSlowDriver(const std::string& device, const PortSystem& sys, ResolverState& state) {
  PpdevDriver d = DriverOfPpdev(device, sys.sysDir);
  // parport_serial drives the printer port of a multi-I/O card with parport_pc's own code.
  bool pcPort = d.name == "parport_pc" || d.name == "parport_serial";
  if ((d.name.empty() || pcPort) && !d.usb) return;
  if (!state.warnedOf.insert(device).second) return;
  const char kUse[] = "use a printer port on the mainboard or on a PCI, PCIe or ExpressCard card";
  if (d.usb)
    NotePortProblem("vemko: warning: " + PrintableName(device) + " is a USB parallel port bridge" +
                    (d.name.empty() ? "" : " (driver " + d.name + ")") +
                    ", not a parport_pc port: every register access is a USB transfer, far too "
                    "slow, and the board's pulse timing breaks; " +
                    kUse);
  else
    NotePortProblem("vemko: warning: " + PrintableName(device) + " is driven by " + d.name +
                    ", not parport_pc: its register accesses may be too slow for the board's "
                    "pulse timing; " +
                    kUse);
}

std::unique_ptr<PortBackend> OpenPort(const HostOptions& o, const PortSystem& sys,
                                      ResolverState& state, uint16_t base) {
  SimSlot& slot = state.sim;
  Error err;
  if (o.port == "sim") {
    if (!slot.made) MakeSimBoard(o, slot);
    if (!slot.board) return Disconnected(slot.failure);
    return std::make_unique<SimAtBase>(slot.board);
  }
  if (o.port == "direct") {
    if (auto p = DirectPort::Open(base, &err, {sys.procDir, sys.sysDir, sys.lockdownFile}))
      return p;
    return Disconnected(err.line);
  }
  std::string device = o.port;
  if (device.empty()) {
    bool anyPort = false;
    device = FindPpdevForBase(base, sys.procDir, sys.devDir, &anyPort);
    if (device.empty() && !anyPort)
      return Disconnected("vemko: no printer port at " + HexAddress(base) +
                          ": the kernel lists no " + "parallel port in " + sys.procDir +
                          " (modprobe parport_pc ppdev loads the drivers)" + kTrySim);
    if (device.empty())
      return Disconnected("vemko: no printer port at " + HexAddress(base) + " (no ppdev port in " +
                          sys.procDir +
                          " has that base address); name one with --port=/dev/parportN, or use "
                          "--port=sim to try the simulated board");
  }
  if (IsUsbPrinterDevice(device)) return Disconnected(UsbPrinterText(device));
  if (auto p = PpdevPort::Open(device, &err, sys.ppdev ? *sys.ppdev : RealPpdevSys())) {
    WarnOfSlowDriver(device, sys, state);
    return p;
  }
  return Disconnected(err.line);
}

}  // namespace

bool CheckSimFiles(const HostOptions& options, std::string& error) {
  const std::pair<const char*, const std::string*> files[] = {{"--sim-state", &options.simState},
                                                              {"--sim-log", &options.simLog}};
  for (const auto& [option, path] : files) {
    if (path->empty()) continue;
    std::string why = NotReplaceableReason(*path);
    if (why.empty()) continue;
    error = std::string("vemko: ") + option + "=" + PrintableName(*path) + ": " + why +
            "; the simulated board writes its file there, so name a plain file";
    return false;
  }
  return true;
}

bool InstallPortResolver(const HostOptions& options, const PortSystem& system, Error* err) {
  auto state = std::make_shared<ResolverState>();
  Error own;
  if (!options.simTray.empty() && !ReadSimTray(options.simTray, &state->sim.tray, err ? err : &own))
    return false;
  SetPortResolver(
      [options, system, state](uint16_t base) { return OpenPort(options, system, *state, base); });
  return true;
}

void ReportPortProblemOnStderr() {
  std::string problem = TakePortProblem();
  if (!problem.empty()) PrintErrorLine(problem);
}

}  // namespace vemko
