// The files one run names, each for one role. A file given two roles would spoil one with the
// other: a log replaced by the serial file's rename or started afresh by the trace, a firmware
// file the log grows into, a log that S replaces.
#pragma once
#include <string>

#include "shell/host_options.h"
#include "shell/plan.h"

namespace vemko {

// Empty when every role has a file of its own; else the one line that names the two roles. An
// image read and saved back (*a.bin +a.bin) is one file on purpose and stays allowed.
std::string FileRolesRefusal(const HostOptions& options, const Plan& plan);

}  // namespace vemko
