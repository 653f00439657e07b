#include "ui/regions.h"

namespace vemko {

// PLACEHOLDER: not built yet.
void FillWindow(uint8_t, uint8_t) {}
void SaveWindow(uint8_t*) {}
void RestoreWindow(const uint8_t*) {}
uint16_t WindowBufferSize() { return 0; }

}  // namespace vemko
