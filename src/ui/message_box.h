// The message box and the yes/no prompt.
#pragma once
#include <string>

namespace vemko {

void MessageBox(const std::string& text);
bool AskYesNo(const std::string& question);

}  // namespace vemko
