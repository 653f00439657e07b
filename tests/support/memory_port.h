// A port that remembers what was written: a board without a chip, for tests.
#pragma once
#include <cstdint>
#include <string>

#include "platform/port.h"

namespace vemko {

// Remembers the data and control registers; status reads FF.
class MemoryPort : public PortBackend {
 public:
  uint8_t Read(PortReg reg) override;
  void Write(PortReg reg, uint8_t value) override;
  std::string Describe() const override { return "memory port"; }
  void SafeStateNow() noexcept override { control = static_cast<uint8_t>(control & ~0x03); }
  uint8_t data = 0, control = 0, status = 0xFF;
};

}  // namespace vemko
