/*
 * Holds the facts about the chip in work in one global record. BeginChipRecord clears it and
 * stamps the start, so it must run before a new chip's notes, or they would be wiped.
 */
#include "state/chip_record.h"

#include "platform/clock.h"
#include "platform/wall_clock.h"

namespace vemko {

ChipRecord TheChipRecord;

void BeginChipRecord() {
  TheChipRecord = ChipRecord{};
  TheChipRecord.startWallMs = WallClockMs();
  TheChipRecord.startUs = TheClock().NowUs();
}

void NoteSignature(const uint8_t signature[4]) {
  TheChipRecord.signatureRead = true;
  for (int i = 0; i < 4; ++i) TheChipRecord.signature[static_cast<size_t>(i)] = signature[i];
}

void NoteVerifyDifference(unsigned address, uint8_t imageByte, uint8_t chipByte,
                          unsigned differences) {
  // A later call replaces the earlier difference.
  TheChipRecord.verifyDiffered = true;
  TheChipRecord.verifyAddress = address;
  TheChipRecord.verifyImageByte = imageByte;
  TheChipRecord.verifyChipByte = chipByte;
  TheChipRecord.verifyDifferences = differences;
}

}  // namespace vemko
