#include "image/hex_view.h"

namespace vemko {

// PLACEHOLDER: not built yet.
void DrawHexView(int, int, int) {}

}  // namespace vemko
