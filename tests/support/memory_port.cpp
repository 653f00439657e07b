/*
 * Data and control read back the last write; writes to another register are dropped, so status
 * stays as set.
 */
#include "memory_port.h"

namespace vemko {

uint8_t MemoryPort::Read(PortReg reg) {
  switch (reg) {
    case PortReg::Data:
      return data;
    case PortReg::Control:
      return control;
    default:
      return status;
  }
}

void MemoryPort::Write(PortReg reg, uint8_t value) {
  if (reg == PortReg::Data) data = value;
  if (reg == PortReg::Control) control = value;
}

}  // namespace vemko
