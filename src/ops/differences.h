// Every byte where the chip differs from the image, gathered by verify's second pass, and what the
// batch face and the hex view make of them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vemko {

struct ChipDifferences {
  std::vector<uint16_t> addresses;  // ascending
  int setBits = 0;                  // bits the chip reads 1 where the image has 0: not programmed
  int clearBits = 0;                // bits the chip reads 0 where the image has 1: not erased
  void Add(int address, uint8_t image, uint8_t chip);
};

// "3 bytes differ in 2 ranges: 0x0010, 0x0020-0x0021", at most 8 ranges, then "and N more".
std::string DifferenceSummary(const ChipDifferences& d);
// Whether a read of bytesRead bytes looks like a read-protected chip's (lock bits 1 and 2): such a
// chip reads a pattern, not its contents, so bits differ both ways in nearly every byte, where a
// chip that took too little differs one way and only where the image was written.
bool LooksReadProtected(const ChipDifferences& d, int bytesRead);
// What the differing bits can mean, e.g. "12 bits read 1 where the image has 0 (not programmed:
// programming failed, or a write-locked chip); 1 bit reads 0 where the image has 1 (not erased)",
// or that the read looks like read protection.
std::string BitReading(const ChipDifferences& d, int bytesRead);

}  // namespace vemko
