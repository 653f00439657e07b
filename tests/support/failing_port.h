// The simulated board behind a port that answers failAfter accesses and then reads FF, as a
// ppdev device that has gone away.
#pragma once
#include <string>

#include "board/sim_board.h"
#include "platform/port.h"

namespace vemko::test {

class FailingPort : public PortBackend {
 public:
  FailingPort(SimBoard& board, long failAfter) : board_(board), left_(failAfter) {}
  uint8_t Read(PortReg reg) override { return Up() ? board_.Read(reg) : 0xFF; }
  void Write(PortReg reg, uint8_t value) override {
    if (Up()) board_.Write(reg, value);
  }
  std::string Describe() const override { return "failing port"; }
  bool Connected() const override { return left_ > 0; }
  std::string Problem() const override { return left_ > 0 ? "" : "vemko: the port went away"; }
  // The accesses made so far.
  long Used() const { return used_; }

 private:
  // Each access uses one up; the one that uses the last finds the port gone.
  bool Up() {
    ++used_;
    if (left_ <= 0) return false;
    --left_;
    return left_ > 0;
  }
  SimBoard& board_;
  long left_;
  long used_ = 0;
};

}  // namespace vemko::test
