/*
 * Starts a chip's record with its clock readings, and notes what identification and verify find
 * into State.Found, leaving records themselves untouched.
 */
#include "state/chip_record.h"

#include "platform/clock.h"
#include "platform/wall_clock.h"
#include "state/state.h"

namespace vemko {

ChipRecord NewChipRecord() {
  ChipRecord r;
  r.startWallMs = WallClockMs();
  r.startUs = TheClock().NowUs();
  r.startPersonWaitUs = PersonWaitUs();
  return r;
}

void NoteSignature(const uint8_t signature[4]) {
  State.Found.signatureRead = true;
  // The parameter is a plain pointer despite the [4], so the caller must supply four readable
  // bytes.
  for (size_t i = 0; i < 4; ++i) State.Found.signature[i] = signature[i];
}

void NoteVerifyDifference(unsigned address, uint8_t imageByte, uint8_t chipByte,
                          unsigned differences) {
  ChipFindings& f = State.Found;
  f.verifyDiffered = true;
  f.verifyAddress = address;
  f.verifyImageByte = imageByte;
  f.verifyChipByte = chipByte;
  f.verifyDifferences = differences;
}

}  // namespace vemko
