// The full-screen face: the main screen and its key loop. Never returns; it ends the program.
#pragma once

namespace vemko {

[[noreturn]] void MainScreen();

}  // namespace vemko
