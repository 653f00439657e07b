/*
 * Takes a serial number from a shared file and stores the advanced one under a lock. Each early
 * return carries its reason in why; ok and number are set only once the write has succeeded.
 */
#include "state/serial_file.h"

#include <memory>
#include <optional>
#include <string_view>

#include "platform/error_line.h"
#include "platform/files.h"
#include "platform/numbers.h"
#include "platform/shared_files.h"

namespace vemko {

namespace {

// Decimal digits and at most one line break after them, 20 characters at most.
bool ParseDecimal(std::string_view text, uint64_t& number) {
  // The newline goes before the carriage return, so "1000\r\n" becomes "1000"; a second newline
  // would stay in the text.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  const std::optional<uint64_t> n = WholeNumberOfAtMost<uint64_t>(text, 20);
  if (!n) return false;
  number = *n;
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
  // Subtracting avoids the wrap that number + step could make. At UINT64_MAX - 5, a step of 5
  // still passes and a step of 10 is refused.
  if (UINT64_MAX - number < step) {
    taken.why = name + " holds a number too large to advance";
    return taken;
  }
  // An empty check is skipped, as calling it would throw. A refused number stays in the file for
  // the next taker.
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
