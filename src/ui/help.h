// Context help from the scrambled help file beside the program.
#pragma once
#include <string>

namespace vemko {

// 37 ASCII letters, shared with tools/vemko-help.
extern const char HelpKey[];
std::string Descramble(const std::string& text, const std::string& key);
std::string HelpPath();
void ShowHelp();

}  // namespace vemko
