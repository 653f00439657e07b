// Line steps: one register read, changed by an 8-character pattern ("1" set, "0" clear, any
// other character leave; leftmost is bit 7), and written back.
#pragma once
#include <cstdint>
#include <string_view>

namespace vemko {

uint8_t ApplyPattern(uint8_t value, std::string_view pattern);

// One line step on the data register (base) or the control register (base + 2).
void StepData(uint16_t base, std::string_view pattern);
void StepControl(uint16_t base, std::string_view pattern);

}  // namespace vemko
