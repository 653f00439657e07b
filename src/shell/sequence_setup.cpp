#include "shell/sequence_setup.h"

namespace vemko {

// PLACEHOLDER: not built yet.
void SequenceSetup() {}

}  // namespace vemko
