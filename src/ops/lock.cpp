#include "ops/lock.h"

namespace vemko {

// PLACEHOLDER: not built yet.
void LockMcu() {}

}  // namespace vemko
