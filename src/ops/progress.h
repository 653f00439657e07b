// The progress shown after every byte of a chip operation, in the face that Interactive selects.
#pragma once
#include <cstdint>

namespace vemko {

// Status-line text attribute of the operations' labels: F8 in colour, 70 in monochrome.
uint8_t LabelAttribute();

// Notes where the bar of the batch face goes: right after the label just written.
void MarkBarPosition();

// The bar for byte index of McuSize, then the percentage done in percentWidth and "%".
void ShowByteProgress(int index, int percentWidth);

}  // namespace vemko
