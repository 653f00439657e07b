// The settings file vemko.cfg: port, chip size, protection, display kind and the eight sequence
// choices, one 15-byte record. It lives beside the program; a user who may not write that copy
// (a system-wide install) keeps their own in the user's configuration directory.
#pragma once
#include <string>

namespace vemko {

// The program's own copy, beside it.
std::string ProgramSettingsPath();
// The user's copy: vemko/vemko.cfg in the user's configuration directory.
std::string UserSettingsPath();
// The defaults a package keeps in the system's configuration directory, read when the program's
// directory holds no copy.
std::string SystemSettingsPath();
// Where the settings are written: the program's copy when this user may write it, else the
// user's copy.
std::string SettingsPath();
// Where the settings are read from at start: the place they are written when it exists, else
// the program's copy, else the system's defaults.
std::string SettingsReadPath();

// Test seam: the system's configuration directory instead of the one the build was made for.
void SetSystemConfigDir(const std::string& dir);

void LoadSettings();
// Writes the settings; a protection or size given for this run only (State.ProtectionOverridden,
// State.SizeOverridden) is not written, the file keeping its own.
void SaveSettings();
// The file the last LoadSettings read.
std::string SettingsLoadedFrom();

// A damaged file must not reach the operations: sizes, ports and protection modes without a
// meaning are replaced by the defaults.
void SanitizeSettings();

}  // namespace vemko
