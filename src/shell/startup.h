// The program's entry: start values, settings, banner, the command-line walk, and the hand-over
// to the main screen or the end of a batch run.
#pragma once
#include <string>

#include "shell/chip_run.h"
#include "shell/plan.h"

namespace vemko {

// Runs the program on the plan of its words (SetArgs holds the same words, for the parameter
// echo); it ends through ExitProgram (an ExitRequest), never by returning.
void Startup(const Plan& plan, const RunPolicy& policy);

// The port description shown in the banner and the title line, e.g. "simulated board".
std::string PortDescription();

}  // namespace vemko
