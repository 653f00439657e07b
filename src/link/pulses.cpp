#include "link/pulses.h"

#include "link/pattern.h"
#include "link/sequences.h"
#include "platform/clock.h"
#include "platform/port_trace.h"

namespace vemko {

namespace {

// The mode is on the pins and 12 V on RST/VPP; PROG is held low for a full second.
void LockPulse(uint16_t base, const char* mode) {
  PowerUp(base);
  StepData(base, mode);
  StepControl(base, "xxxxxx11");
  StepData(base, "xxxxxx0x");
  DelayMs(1000);
  StepData(base, "xxxxxx1x");
}

int Hundredths() {
  int h, m, s, hs;
  GetTimeOfDay(h, m, s, hs);
  return hs;
}

}  // namespace

void WriteLockBit1(uint16_t base) {
  PortSequence named("WriteLockBit1");
  LockPulse(base, "xx11xxx1");
  StepControl(base, "xxxxxx00");
}

// Leaves 12 V on RST/VPP; the caller's next PowerOff or PowerUp takes it down.
void WriteLockBit2(uint16_t base) {
  PortSequence named("WriteLockBit2");
  LockPulse(base, "xx11xxx0");
}

void ChipErase(uint16_t base) {
  PortSequence named("ChipErase");
  PowerUp(base);
  StepData(base, "xx01xxx0");
  StepControl(base, "xxxxxx11");
  StepData(base, "xxxxxx0x");
  // Only the hundredths of the time of day are read, so the elapsed count wraps at each second.
  int start = Hundredths();
  while ((Hundredths() - start + 100) % 100 <= 30) {
  }
  StepData(base, "xxxxxx1x");
  StepControl(base, "---xxx00");
}

}  // namespace vemko
