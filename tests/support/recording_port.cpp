/*
 * Reads are logged after the inner port answers, writes before they are passed on.
 */
#include "recording_port.h"

namespace vemko {

uint8_t RecordingPort::Read(PortReg reg) {
  uint8_t v = inner_.Read(reg);
  log.push_back({false, reg, v});
  return v;
}

void RecordingPort::Write(PortReg reg, uint8_t value) {
  log.push_back({true, reg, value});
  inner_.Write(reg, value);
}

}  // namespace vemko
