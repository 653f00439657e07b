/*
 * Turns the words of the host options into a chip type or a fault. Words and prefixes must match
 * exactly, and numbers go through one bounded parser. A parser that returns false has not touched
 * the caller's object.
 */
#include "board/sim_options.h"

#include <optional>

#include "platform/numbers.h"

namespace vemko {

bool ParseSimChip(const std::string& text, SimChip& chip) {
  // The accepted words are those SimChipName gives, so the spelling is kept in one place.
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
bool ParseBounded(const std::string& digits, bool hex, unsigned max, unsigned& value) {
  const std::optional<unsigned> n =
      hex ? DecimalOrHex<unsigned>(digits) : WholeNumber<unsigned>(digits);
  if (!n || *n > max) return false;
  value = *n;
  return true;
}

}  // namespace

bool ParseSimFault(const std::string& text, SimFault& fault) {
  // Only the fields that belong to the fault are written; the others keep what the caller had in
  // them.
  if (text == "busy" || text == "noerase") {
    fault.kind = text == "busy" ? SimFault::Busy : SimFault::NoErase;
    return true;
  }
  unsigned value = 0;
  if (text.rfind("stuck:", 0) == 0) {
    // The limit is inclusive, hence the size minus one: the highest address passes and the size
    // itself is refused.
    if (!ParseBounded(text.substr(6), true, kSimMaxSize - 1, value)) return false;
    fault.kind = SimFault::Stuck;
    fault.address = static_cast<uint16_t>(value);
    return true;
  }
  if (text.rfind("slow:", 0) == 0) {
    // A cycle of 0 is refused here because ParseBounded checks the upper limit only.
    if (!ParseBounded(text.substr(5), false, kSimSlowestCycleUs, value) || value == 0) return false;
    fault.kind = SimFault::Slow;
    fault.cycleUs = static_cast<uint16_t>(value);
    return true;
  }
  return false;
}

}  // namespace vemko
