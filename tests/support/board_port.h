// The simulated board behind a port of a test's own: every access passed on, and each write shown
// to the test afterwards with the register's value before it.
#pragma once
#include <string>

#include "board/sim_board.h"
#include "platform/port.h"

namespace vemko::test {

class BoardPort : public PortBackend {
 public:
  explicit BoardPort(SimBoard& board) : board_(board) {}
  uint8_t Read(PortReg reg) override { return board_.Read(reg); }
  void Write(PortReg reg, uint8_t value) override {
    uint8_t old = reg == PortReg::Data ? board_.DataRegister() : board_.ControlRegister();
    board_.Write(reg, value);
    AfterWrite(reg, value, old);
  }
  void Release() override { board_.Release(); }
  void NoteTakenDown() override { board_.NoteTakenDown(); }
  std::string Describe() const override { return board_.Describe(); }

 protected:
  virtual void AfterWrite(PortReg, uint8_t /*value*/, uint8_t /*old*/) {}
  SimBoard& board_;
};

}  // namespace vemko::test
