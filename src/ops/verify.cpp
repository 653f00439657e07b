#include "ops/verify.h"

namespace vemko {

// PLACEHOLDER: not built yet.
void VerifyMcu() {}

}  // namespace vemko
