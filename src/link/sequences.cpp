/*
 * Builds the chip's line sequences from pattern steps on the data register (base) and control
 * register (base + 2), with chip data read back from base + 1. Each step leaves the other lines
 * alone, so a sequence relies on the levels set by those before it: a mode is entered first, then
 * bytes are shifted and NextAddress moves on.
 */
#include "link/sequences.h"

#include "link/pattern.h"
#include "platform/clock.h"
#include "platform/port.h"
#include "platform/port_trace.h"

namespace vemko {

void PowerOff(uint16_t base) {
  PortSequence named("PowerOff");
  StepControl(base, "---xxx00");
}

void PowerUp(uint16_t base) {
  PortSequence named("PowerUp");
  StepData(base, "xxxxx0xx");
  StepControl(base, "---xxx00");
  StepControl(base, "---xxx10");
  StepData(base, "xxxxxx1x");
}

void EnterWriteMode(uint16_t base) {
  PortSequence named("EnterWriteMode");
  StepData(base, "xx10xxx1");
}

namespace {
uint64_t widestProgPulseUs = 0;
}  // namespace

void PulseProg(uint16_t base) {
  PortSequence named("PulseProg");
  // Read before the timing starts, so that only the write that drops PROG and the step that raises
  // it are measured.
  uint8_t d = static_cast<uint8_t>(PortRead(base));
  const uint64_t fell = TheClock().NowUs();
  PortWrite(base, ApplyPattern(d, "xxxxxx0x"));
  StepData(base, "xxxxxx1x");
  const uint64_t width = TheClock().NowUs() - fell;
  if (width > widestProgPulseUs) widestProgPulseUs = width;
}

uint64_t WidestProgPulseUs() {
  return widestProgPulseUs;
}

void ResetWidestProgPulse() {
  widestProgPulseUs = 0;
}

void EnterReadMode(uint16_t base) {
  PortSequence named("EnterReadMode");
  StepControl(base, "xxxxxx00");
  // Raising RST from low puts the chip's address counter at 0.
  StepControl(base, "xxxxxx10");
  StepData(base, "xx00xx11");
}

void NextAddress(uint16_t base) {
  PortSequence named("NextAddress");
  StepData(base, "xxxxx1xx");
  StepData(base, "xxxxx0xx");
}

void ShiftOutByte(uint16_t base, uint8_t value) {
  PortSequence named("ShiftOutByte");
  StepData(base, "xx0xxxxx");
  StepData(base, "x1xxxxxx");
  for (uint8_t mask = 0x80; mask != 0; mask >>= 1) {
    // The data bit must be set up before the clock on bit 7 rises; 0xA5 goes out as 1 0 1 0 0 1 0
    // 1.
    StepData(base, (value & mask) ? "xxxx1xxx" : "xxxx0xxx");
    StepData(base, "1xxxxxxx");
    StepData(base, "0xxxxxxx");
  }
  StepData(base, "x0xxxxxx");
  StepData(base, "xx1xxxxx");
}

uint8_t ShiftInByte(uint16_t base) {
  PortSequence named("ShiftInByte");
  StepData(base, "xx0xxxxx");
  StepData(base, "x1xxxxxx");
  StepData(base, "x0xxxxxx");
  uint8_t result = 0;
  for (uint8_t weight = 0x80; weight != 0; weight >>= 1) {
    // The line is inverted, so a clear bit counts as 1. It is sampled before the clock pulse,
    // which brings up the next bit.
    if ((PortRead(static_cast<uint16_t>(base + 1)) & 0x80) == 0) result |= weight;
    StepData(base, "1xxxxxxx");
    StepData(base, "0xxxxxxx");
  }
  return result;
}

}  // namespace vemko
