// Identification of the chip by its signature bytes: for the batch letter I, AUTO, F8 and the
// programming sequence's first stage, the last two with the chip-size mark of the options panel
// following what it found.
#pragma once
#include <cstdint>

namespace vemko {

// Reads the signature and sets DetectedSize from the device code (0 for none known), and McuSize
// when a chip was recognised; otherwise ErrorFlag, with "! Neidentifikovan MCU !" where messages
// are shown (a port that is not connected says nothing here: the face that asked says why).
void IdentifyMcu(uint16_t base);

// Clears the size mark, identifies the chip from a fresh power-up, marks the size now in
// McuSize and redraws the hex view, which shows that many bytes.
void IdentifyWithMark();

}  // namespace vemko
