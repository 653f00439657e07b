// The batch face's runs as a production line: chip after chip (--repeat), a log line for every
// chip (--log), serial numbers (--serial), and the protection and size given for this run
// (--lock, --size) with a line that says where the settings came from.
#pragma once
#include <string>

#include "shell/chip_run.h"
#include "shell/plan.h"

namespace vemko {

// After LoadSettings: the protection and size given for this run, and the log opened (a log
// that cannot be opened ends the program before anything is done).
void ApplyRunOptions(const RunPolicy& policy);

// "vemko: settings: FILE: port 0x378, size 2048, protection none" and what this run overrides.
std::string SettingsLine();

// Works through the words after the banner, for each chip of a production run, and ends the
// program; returns only when the words leave the program interactive (the main screen comes).
void RunBatchWords(const Plan& plan, const RunPolicy& policy);

}  // namespace vemko
