// The message box and the yes/no prompt.
#pragma once
#include <cstddef>
#include <string>

namespace vemko {

// The longest text whose box still fits on the screen (columns 1 to 80); a longer one is cut.
constexpr size_t kMaxBoxText = 69;

void MessageBox(const std::string& text);
bool AskYesNo(const std::string& question);

}  // namespace vemko
