#include "ops/read_back.h"

namespace vemko {

// PLACEHOLDER: not built yet.
void ReadMcu() {}

}  // namespace vemko
