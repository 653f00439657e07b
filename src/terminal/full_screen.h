// Entering the full-screen face: the terminal presenter and keyboard installed, the console on
// the cell grid.
#pragma once
#include <string>

namespace vemko {

// Ends the program with a message on stderr, before anything is drawn, when stdin or stdout is
// not a terminal (or the terminal type is unknown). Calling it again does nothing. The exit
// path gives the terminal back.
void StartFullScreen();

// Tests run the full-screen face on the grid alone, with their own keys: StartFullScreen then
// only puts the console on the grid.
void SetFullScreenHeadless(bool headless);

// How the terminal shows the grid, in words (colours, glyphs), for the test screen.
std::string FullScreenDescription();

}  // namespace vemko
