// The settings file vemko.cfg beside the program: port, chip size, protection, display kind and
// the eight sequence choices, one 15-byte record.
#pragma once
#include <string>

namespace vemko {

// The program's directory, ending with "/"; empty when the path has no directory.
std::string ExeDirectory();
std::string SettingsPath();

void LoadSettings();
void SaveSettings();

// A damaged file must not reach the operations: sizes, ports and protection modes without a
// meaning are replaced by the defaults.
void SanitizeSettings();

}  // namespace vemko
