#include "ui/help.h"

namespace vemko {

// PLACEHOLDER: not built yet.
const char HelpKey[] = "";
std::string Descramble(const std::string& text, const std::string&) { return text; }
std::string HelpPath() { return ""; }
void ShowHelp() {}

}  // namespace vemko
