// What the run of the words did to one chip, kept from its first step to its line in the log
// and its result line in a production run.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace vemko {

// What the chip operations found on the chip: identification and verify note them into the
// program state (State.Found), and a chip's run copies them into its record after each letter.
struct ChipFindings {
  bool signatureRead = false;
  std::array<uint8_t, 4> signature{};
  bool verifyDiffered = false;
  unsigned verifyAddress = 0;  // the first difference
  uint8_t verifyImageByte = 0, verifyChipByte = 0;
  unsigned verifyDifferences = 0;  // how many bytes differ
};

// The figures a person checks bytes by: how many, their CRC-32 and their 16-bit sum.
struct ByteFigures {
  bool known = false;
  uint64_t bytes = 0;
  uint32_t crc32 = 0;
  uint16_t sum16 = 0;
};

// What the last accepted load took in (State.Loaded): the file's own bytes as stored, what
// crc32(1) of the file gives, and the image as the file gave it, what the image line says and
// --expect-crc32 checks, before a serial number goes in.
struct LoadFigures {
  std::string name;  // the file as named
  ByteFigures file, firmware;
};

// A value of each chip's run (and of an F5 on the main screen); the log line is made from it.
struct ChipRecord : ChipFindings {
  int64_t startWallMs = 0;  // UTC, for the log
  uint64_t startUs = 0;     // the program's clock, for the duration
  std::string steps;        // the letters run, in order
  std::string spared;   // the letters a read of the chip found nothing to do for (E, or E and W)
  char failedStep = 0;  // the letter that failed, 0 for none
  std::string reason;   // why it failed, one line
  bool serialGiven = false;
  uint64_t serial = 0;
  uint64_t progPulseMaxUs = 0;     // the widest programming pulse timed on a real port
  uint64_t startPersonWaitUs = 0;  // PersonWaitUs() at the start, for the time of work alone
  LoadFigures loaded;              // the image file and the firmware it gave
  ByteFigures written;             // the chip's bytes as W left them, the serial number in
  bool interrupted = false;        // a signal ended the program during the chip's run
};

// A new chip's record, its times starting now.
ChipRecord NewChipRecord();
// The identification's four bytes, as read, into State.Found.
void NoteSignature(const uint8_t signature[4]);
// A verify that found the chip differing from the image, into State.Found.
void NoteVerifyDifference(unsigned address, uint8_t imageByte, uint8_t chipByte,
                          unsigned differences);

}  // namespace vemko
