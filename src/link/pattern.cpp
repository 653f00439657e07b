#include "link/pattern.h"

#include "platform/port.h"

namespace vemko {

uint8_t ApplyPattern(uint8_t value, std::string_view pattern) {
  if (pattern.size() != 8) return value;
  // Without branches: every line step of every chip operation passes through here.
  uint8_t set = 0, clear = 0;
  for (size_t i = 0; i < 8; ++i) {
    uint8_t bit = static_cast<uint8_t>(0x80u >> i);
    set = static_cast<uint8_t>(set | (pattern[i] == '1' ? bit : 0));
    clear = static_cast<uint8_t>(clear | (pattern[i] == '0' ? bit : 0));
  }
  return static_cast<uint8_t>((value & ~clear) | set);
}

void StepData(uint16_t base, std::string_view pattern) {
  PortWrite(base, ApplyPattern(static_cast<uint8_t>(PortRead(base)), pattern));
}

void StepControl(uint16_t base, std::string_view pattern) {
  uint16_t reg = static_cast<uint16_t>(base + 2);
  PortWrite(reg, ApplyPattern(static_cast<uint8_t>(PortRead(reg)), pattern));
}

}  // namespace vemko
