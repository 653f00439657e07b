// One chip's run of the batch words: what each letter did, why one failed, the serial number
// given to the chip, and whether a later chip of a production run gets the same image.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "image/serial_number.h"

namespace vemko {

// Serial numbers for every chip (--serial, --serial-file, --serial-step).
struct SerialSource {
  bool on = false;
  SerialPlace place;
  std::string file;
  uint64_t step = 1;
};
void SetSerialSource(const SerialSource& source);

// A production run checks that every chip gets the image the first one got.
void SetImageKeptSame(bool on);

// A new chip: its record starts, and the first chip of the run gives the images L loads for
// the later ones to match.
void BeginChip(bool firstOfRun);

// Runs one letter of a -P word through step, and notes it for the chip's record: a serial
// number taken before the first letter that changes the chip, the image L loaded held against
// the first chip's, the reason of a failure.
bool RunChipLetter(char letter, const std::function<bool()>& step);

// Whether the chip's run failed for something that is not the chip (the port, the image file,
// the serial file, the log): a production run then ends.
bool FailedBeyondTheChip();
void NoteFailureBeyondTheChip(char letter, const std::string& reason);

// Why the letter (or the stage of F5 that does the same) failed, in a few words, for the chip's
// result line and the log.
std::string FailureReason(char letter);

// Whether the letter changes what the chip holds.
bool ChangesTheChip(char letter);

}  // namespace vemko
