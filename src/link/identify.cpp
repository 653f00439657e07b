#include "link/identify.h"

namespace vemko {

// PLACEHOLDER: not built yet.
void IdentifyMcu(uint16_t) {}

}  // namespace vemko
