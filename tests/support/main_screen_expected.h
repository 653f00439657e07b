// The main screen as it stands right after it is drawn, for the headless tests and for the
// end-to-end tests that read it back through a terminal.
#pragma once
#include <string>

#include "screen_check.h"

namespace vemko::test {

// The build's default choices (port 378, chip 2051, no protection), an all-zero image and no
// file; port is what the title line names after "programmer on ".
ExpectedScreen DrawnMainScreen(bool colour, const std::string& port);

}  // namespace vemko::test
