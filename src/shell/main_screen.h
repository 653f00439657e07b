// The full-screen face: the main screen and its key loop. Never returns; it ends the program.
#pragma once
#include <string>

namespace vemko {

// Takes over the terminal, then runs the main screen.
[[noreturn]] void MainScreen();

// The main screen on the cell grid, whoever shows it: draws it, runs the key loop and ends the
// program when the user leaves. Tests run it headless with scripted keys.
[[noreturn]] void RunMainScreen();

// The title line's text: the program's name and what it drives.
std::string MainTitle();

}  // namespace vemko
