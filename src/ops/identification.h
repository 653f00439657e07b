// Identification of the chip by its signature bytes: for the batch letter I, AUTO, F8 and the
// programming sequence's first stage, the last two with the chip-size mark of the options panel
// following what it found.
#pragma once
#include <cstdint>
#include <string>

namespace vemko {

// Reads the signature and sets DetectedSize from the device code (0 for none known), and McuSize
// when a chip was recognised; otherwise ErrorFlag, with "! Neidentifikovan MCU !" where messages
// are shown (a port that is not connected says nothing here: the face that asked says why).
// In the batch face it then says on stderr what it read (vemko: identify: ...), and when no chip
// was recognised the full-screen face shows a second box with that reading.
void IdentifyMcu(uint16_t base);

// What an unrecognised signature can mean, from the bytes alone: the batch face's line
// ("signature FF FF FF FF: no chip answers (...)") and the full-screen face's box.
struct SignatureReading {
  std::string line, box;
};
SignatureReading ReadUnknownSignature(const uint8_t signature[4]);

// Clears the size mark, identifies the chip from a fresh power-up, marks the size now in
// McuSize and redraws the hex view, which shows that many bytes.
void IdentifyWithMark();

}  // namespace vemko
