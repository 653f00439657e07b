#include "ops/program.h"

namespace vemko {

// PLACEHOLDER: not built yet.
void ProgramMcu() {}

}  // namespace vemko
