// The identification of F8 and of the programming sequence's first stage, with the chip-size
// mark of the options panel following what it found.
#pragma once

namespace vemko {

// Clears the size mark, identifies the chip from a fresh power-up, marks the size now in
// McuSize and redraws the hex view, which shows that many bytes.
void IdentifyWithMark();

}  // namespace vemko
