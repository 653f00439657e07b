#include "link/signature.h"

#include "link/pattern.h"
#include "link/sequences.h"

namespace vemko {

void ReadSignature(uint16_t base, uint8_t signature[4]) {
  // Entering 10 from 01 is the RST edge that puts the chip's address counter at 0.
  StepControl(base, "---xxx01");
  StepControl(base, "---xxx10");
  StepData(base, "xxxxxx1x");
  StepData(base, "xx00xxx0");
  for (int i = 0; i < 4; ++i) {
    signature[i] = ShiftInByte(base);
    NextAddress(base);
  }
  StepControl(base, "---xxx01");
  StepControl(base, "---xxx10");
  StepData(base, "xxxxx0xx");
  StepControl(base, "---xxx0x");
}

}  // namespace vemko
