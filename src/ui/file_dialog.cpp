#include "ui/file_dialog.h"

namespace vemko {

// PLACEHOLDER: not built yet.
std::string SelectFile(const std::string&, uint8_t, uint8_t) { return "**"; }

}  // namespace vemko
