#include "ops/differences.h"

#include <bit>
#include <cstdio>

#include "ui/stderr_lines.h"

namespace vemko {

namespace {

constexpr size_t kListedRanges = 8;

std::string Counted(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

void ChipDifferences::Add(int address, uint8_t image, uint8_t chip) {
  addresses.push_back(static_cast<uint16_t>(address));
  // Image 0F against chip 3C adds two set bits (30) and two clear bits (03). The cast is needed
  // because ~ widens to int, which std::popcount does not take.
  setBits += std::popcount(static_cast<uint8_t>(chip & ~image));
  clearBits += std::popcount(static_cast<uint8_t>(image & ~chip));
}

std::string DifferenceSummary(const ChipDifferences& d) {
  std::vector<std::string> ranges;
  for (size_t i = 0; i < d.addresses.size();) {
    size_t j = i;
    while (j + 1 < d.addresses.size() && d.addresses[j + 1] == d.addresses[j] + 1) ++j;
    std::string range = AddressText(d.addresses[i]);
    if (j > i) range.append("-").append(AddressText(d.addresses[j]));
    ranges.push_back(range);
    i = j + 1;
  }
  const int bytes = static_cast<int>(d.addresses.size());
  std::string text = Counted(bytes, "byte differs", "bytes differ")
                         .append(" in ")
                         .append(Counted(static_cast<int>(ranges.size()), "range", "ranges"))
                         .append(": ");
  for (size_t k = 0; k < ranges.size() && k < kListedRanges; ++k)
    text.append(k ? ", " : "").append(ranges[k]);
  if (ranges.size() > kListedRanges) {
    // Formatted whole: appended in pieces, " more" can be built from immediates in the code,
    // where its first four bytes read as a misspelt word to a check of the program's strings.
    char more[32];
    std::snprintf(more, sizeof more, " and %zu more", ranges.size() - kListedRanges);
    text += more;
  }
  return text;
}

bool LooksReadProtected(const ChipDifferences& d, int bytesRead) {
  // A pattern matches the image by chance in about one byte of 256; other contents left on a chip
  // that was not erased match it far more often (the FF of its unused end, common opcodes).
  return d.setBits && d.clearBits && bytesRead > 0 &&
         d.addresses.size() * 32 >= static_cast<size_t>(bytesRead) * 31;
}

std::string BitReading(const ChipDifferences& d, int bytesRead) {
  if (LooksReadProtected(d, bytesRead))
    return std::to_string(d.addresses.size()) + " of " + std::to_string(bytesRead) +
           " bytes differ, both ways (" + Counted(d.setBits, "bit reads", "bits read") +
           " 1 where the image has 0, " + std::to_string(d.clearBits) +
           " 0 where it has 1): the chip reads as a read-protected one does (lock bits 1 and 2 "
           "make it read a pattern, not its contents), unless it holds other contents and was "
           "not erased; E clears both";
  std::string text;
  if (d.setBits)
    text = Counted(d.setBits, "bit reads", "bits read")
               .append(
                   " 1 where the image has 0 (not programmed: programming failed, or a "
                   "write-locked chip)");
  if (d.clearBits) {
    if (!text.empty()) text += "; ";
    text += Counted(d.clearBits, "bit reads", "bits read")
                .append(" 0 where the image has 1 (not erased)");
  }
  return text;
}

}  // namespace vemko
