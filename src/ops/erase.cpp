#include "ops/erase.h"

namespace vemko {

// PLACEHOLDER: not built yet.
void EraseAndBlankCheck() {}

}  // namespace vemko
