// Direct access to the cells of the current window: fill, save and restore.
#pragma once
#include <cstdint>

namespace vemko {

void FillWindow(uint8_t ch, uint8_t attribute);
// The buffer holds WindowBufferSize() bytes: cell words top row first, character low byte.
void SaveWindow(uint8_t* buffer);
void RestoreWindow(const uint8_t* buffer);
uint16_t WindowBufferSize();

}  // namespace vemko
