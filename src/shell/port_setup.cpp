#include "shell/port_setup.h"

#include "platform/direct_port.h"
#include "platform/error_line.h"
#include "platform/sim_board.h"
#include "platform/sim_state.h"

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

 private:
  std::shared_ptr<SimBoard> board_;
};

struct SimSlot {
  std::shared_ptr<SimBoard> board;
  std::string failure;
  bool made = false;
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
  if (!o.simState.empty()) {
    SimChipState state;
    bool found = false;
    std::string error;
    if (!LoadSimState(o.simState, state, found, error)) {
      slot.failure = error;
      return;
    }
    if (found) board->SetChipState(state);
    board->KeepStateIn(o.simState);
    if (!found && !SaveSimState(o.simState, board->ChipState(), error)) {
      slot.failure = error;
      return;
    }
  }
  slot.board = std::move(board);
}

std::unique_ptr<PortBackend> Disconnected(const std::string& why) {
  NotePortProblem(why);
  return std::make_unique<DisconnectedPort>();
}

std::unique_ptr<PortBackend> OpenPort(const HostOptions& o, const PortSystem& sys, SimSlot& slot,
                                      uint16_t base) {
  std::string error;
  if (o.port == "sim") {
    if (!slot.made) MakeSimBoard(o, slot);
    if (!slot.board) return Disconnected(slot.failure);
    return std::make_unique<SimAtBase>(slot.board);
  }
  if (o.port == "direct") {
    if (auto p = DirectPort::Open(base, error)) return p;
    return Disconnected(error);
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
  if (auto p = PpdevPort::Open(device, error, sys.ppdev ? *sys.ppdev : RealPpdevSys())) return p;
  return Disconnected(error);
}

}  // namespace

void InstallPortResolver(const HostOptions& options, const PortSystem& system) {
  auto slot = std::make_shared<SimSlot>();
  SetPortResolver(
      [options, system, slot](uint16_t base) { return OpenPort(options, system, *slot, base); });
}

void ReportPortProblemOnStderr() {
  std::string problem = TakePortProblem();
  if (!problem.empty()) PrintErrorLine(problem);
}

bool PortConnected() {
  PortBackend* p = CurrentPort();
  return p && p->Connected();
}

}  // namespace vemko
