// The progress shown after every byte of a chip operation, in the face that Interactive selects.
#pragma once

namespace vemko {

// The operation's label, and the bar's place right after it. Main screen: on the status line;
// batch face: where the cursor stands, on a new line first when newLine is set.
void WriteLabel(const char* mainScreen, const char* batch, bool newLine);

// The bar for byte index of McuSize, then the percentage done in percentWidth and "%".
void ShowByteProgress(int index, int percentWidth);

}  // namespace vemko
