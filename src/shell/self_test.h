// The wiring self-test (--self-test): the board's lines driven one at a time, slowly, each named
// as the board's wiring names it, so that a meter or an LED can follow them on a home-made board;
// then the two status lines shown live. 12 V is stepped only when asked for, after a yes.
#pragma once

namespace vemko {

// Binds the port of the settings, walks the lines and ends with the board powered down. withVpp:
// also 12 V on RST/VPP, after a yes read from standard input. Ends the program (0 done, 1 when the
// port cannot be opened).
[[noreturn]] void RunSelfTest(bool withVpp);

}  // namespace vemko
