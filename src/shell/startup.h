// The program's entry: start values, settings, banner, the command-line walk, and the hand-over
// to the main screen or the end of a batch run.
#pragma once
#include <string>

namespace vemko {

// Runs the program; it ends through ExitProgram (an ExitRequest), never by returning.
void Startup();

// The port description shown in the banner and the title line, e.g. "simulated board".
std::string PortDescription();

}  // namespace vemko
