#include "ui/message_box.h"

namespace vemko {

// PLACEHOLDER: not built yet.
void MessageBox(const std::string&) {}
bool AskYesNo(const std::string&) { return false; }

}  // namespace vemko
