// An installed program run by a user other than root (the tests' own user, for whom file modes
// do not count).
#pragma once
#include <string>

namespace vemko::test {

// Runs exe as nobody with home as HOME: a batch -PI on the simulated board, then the
// full-screen face switched to monochrome (Alt+C) and left with Alt+X, which writes the settings.
// Each step is checked as it goes.
void RunBothFacesAsNobody(const std::string& exe, const std::string& home);

}  // namespace vemko::test
