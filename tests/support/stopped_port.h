// The simulated board behind a port at which the program is continued after a stop (as a SIGCONT
// that the guardian had not seen) at access stopAt while the board is powered. Every access made
// after that one is counted: the step must make none but the power-down.
#pragma once
#include <string>

#include "board/sim_board.h"
#include "platform/port.h"
#include "platform/signals.h"

namespace vemko::test {

class StoppedAt : public PortBackend {
 public:
  StoppedAt(SimBoard& board, long stopAt) : board_(board), left_(stopAt) {}
  uint8_t Read(PortReg reg) override {
    Count(reg, false, 0);
    return board_.Read(reg);
  }
  void Write(PortReg reg, uint8_t value) override {
    Count(reg, true, value);
    board_.Write(reg, value);
  }
  std::string Describe() const override { return "stopped port"; }
  long afterStop = -1;     // accesses after the continue
  bool powerBack = false;  // a control write after it that sets RST/VPP high again

 private:
  void Count(PortReg reg, bool write, uint8_t value) {
    if (afterStop >= 0) {
      ++afterStop;
      powerBack = powerBack || (write && reg == PortReg::Control && (value & 2));
    } else if (--left_ <= 0 && (board_.ControlRegister() & 2)) {
      RaiseContinue();
      afterStop = 0;
    }
  }
  SimBoard& board_;
  long left_;
};

}  // namespace vemko::test
