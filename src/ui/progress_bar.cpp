#include "ui/progress_bar.h"

namespace vemko {

// PLACEHOLDER: not built yet.
void ProgressBar(uint8_t, uint8_t, uint8_t, int16_t, int16_t, char, char, uint8_t) {}

}  // namespace vemko
