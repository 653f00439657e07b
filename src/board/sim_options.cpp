/*
 * Turns the words given for a simulated chip and its fault into values. Both parsers answer false
 * for text they do not know and write to the caller's object only once the whole word is accepted,
 * so a refused option leaves it as it was.
 */
#include "board/sim_options.h"

namespace vemko {

bool ParseSimChip(const std::string& text, SimChip& chip) {
  // Compares with the names SimChipName gives, so a name written by it is read back as the same
  // chip.
  for (SimChip c : {SimChip::None, SimChip::C1051, SimChip::C2051, SimChip::C4051}) {
    if (text == SimChipName(c)) {
      chip = c;
      return true;
    }
  }
  return false;
}

namespace {

// Digits up to max: hexadecimal after 0x where hex is allowed, else decimal (a leading 0 is no
// octal marker).
bool ParseBounded(std::string digits, bool hex, unsigned max, unsigned& value) {
  int radix = 10;
  // A bare "0x" is not taken as a prefix; it stays decimal and fails at the x.
  if (hex && digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    radix = 16;
    digits.erase(0, 2);
  }
  if (digits.empty()) return false;
  value = 0;
  for (char c : digits) {
    int d = c >= '0' && c <= '9'                  ? c - '0'
            : radix == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
            : radix == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                  : -1;
    if (d < 0) return false;
    value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
    // Checked after every digit, so a long run of digits is refused before the value can overflow.
    // With hex, "0x1F" goes 1, then 1 * 16 + 15 = 31.
    if (value > max) return false;
  }
  return true;
}

}  // namespace

bool ParseSimFault(const std::string& text, SimFault& fault) {
  if (text == "busy" || text == "noerase") {
    fault.kind = text == "busy" ? SimFault::Busy : SimFault::NoErase;
    return true;
  }
  unsigned value = 0;
  if (text.rfind("stuck:", 0) == 0) {
    if (!ParseBounded(text.substr(6), true, kSimMaxSize - 1, value)) return false;
    fault.kind = SimFault::Stuck;
    fault.address = static_cast<uint16_t>(value);
    return true;
  }
  if (text.rfind("slow:", 0) == 0) {
    // ParseBounded has only an upper limit, so zero is refused here.
    if (!ParseBounded(text.substr(5), false, kSimSlowestCycleUs, value) || value == 0) return false;
    fault.kind = SimFault::Slow;
    fault.cycleUs = static_cast<uint16_t>(value);
    return true;
  }
  return false;
}

}  // namespace vemko
