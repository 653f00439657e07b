#include "shell/main_screen.h"

#include "platform/process.h"

namespace vemko {

// The full-screen face is not there yet: a run without batch work ends after the walk.
void MainScreen() { ExitProgram(0); }

}  // namespace vemko
