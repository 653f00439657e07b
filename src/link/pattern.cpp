#include "link/pattern.h"

#include "platform/port.h"

namespace vemko {

uint8_t ApplyPattern(uint8_t value, std::string_view pattern) {
  if (pattern.size() != 8) return value;
  for (int i = 0; i < 8; ++i) {
    char c = pattern[static_cast<size_t>(7 - i)];
    if (c == '1') value = static_cast<uint8_t>(value | (1u << i));
    if (c == '0') value = static_cast<uint8_t>(value & ~(1u << i));
  }
  return value;
}

void StepData(uint16_t base, std::string_view pattern) {
  PortWrite(base, ApplyPattern(static_cast<uint8_t>(PortRead(base)), pattern));
}

void StepControl(uint16_t base, std::string_view pattern) {
  uint16_t reg = static_cast<uint16_t>(base + 2);
  PortWrite(reg, ApplyPattern(static_cast<uint8_t>(PortRead(reg)), pattern));
}

}  // namespace vemko
