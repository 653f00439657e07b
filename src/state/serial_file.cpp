#include "state/serial_file.h"

#include <memory>

#include "platform/error_line.h"
#include "platform/files.h"
#include "platform/shared_files.h"

namespace vemko {

namespace {

// Decimal digits and at most one line break after them.
bool ParseDecimal(std::string text, uint64_t& number) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (text.empty() || text.size() > 20) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  number = value;
  return true;
}

}  // namespace

SerialTaken TakeSerialNumber(const std::string& file, uint64_t step,
                             const std::function<std::string(uint64_t)>& check) {
  SerialTaken taken;
  Error err;
  std::unique_ptr<FileLock> lock;
  if (!WaitForLockBeside(file, &lock, &err)) {
    taken.why = err.line;
    return taken;
  }
  // Read under the lock: the file read is the one the last holder renamed into place.
  std::string text;
  bool missing = false;
  if (!ReadWholeFile(file, 64, &text, &missing, &err, FileKinds::RegularOnly)) {
    taken.why = err.line;
    return taken;
  }
  const std::string name = std::string("'").append(PrintableName(file)).append("'");
  uint64_t number = 0;
  if (!ParseDecimal(text, number)) {
    taken.why = name + " does not hold a serial number (decimal digits, as 1000)";
    return taken;
  }
  if (UINT64_MAX - number < step) {
    taken.why = name + " holds a number too large to advance";
    return taken;
  }
  if (check) {
    taken.why = check(number);
    if (!taken.why.empty()) return taken;
  }
  if (!WriteWholeFile(file, std::to_string(number + step) + "\n", &err)) {
    taken.why = err.line;
    return taken;
  }
  taken.ok = true;
  taken.number = number;
  return taken;
}

}  // namespace vemko
