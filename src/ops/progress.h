// The progress shown after every byte of a chip operation, in the face that Interactive selects.
#pragma once
#include <cstdint>

namespace vemko {

// The operation's label, and the bar's place right after it (BarX, BarY). Main screen: from
// column 13 of the status line in F8 (colour) or 70. Batch face: where the cursor stands, on a
// new line first when newLine is set.
void WriteLabel(const char* mainScreen, const char* batch, bool newLine);

// Notes where the bar of the batch face goes: right after the label just written.
void MarkBarPosition();

// The bar for byte index of McuSize, then the percentage done in percentWidth and "%".
void ShowByteProgress(int index, int percentWidth);

}  // namespace vemko
