#include "shell/options_dialog.h"

namespace vemko {

// PLACEHOLDER: not built yet.
void OptionsDialog() {}

}  // namespace vemko
