#include "ops/sequence.h"

namespace vemko {

// PLACEHOLDER: not built yet.
void RunSequence() {}

}  // namespace vemko
