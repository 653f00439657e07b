/*
 * Holds the single shared grid; resetting assigns in place, so references from Screen() stay
 * valid.
 */
#include "platform/screen.h"

namespace vemko {

namespace {
ScreenGrid grid;
}

ScreenGrid& Screen() {
  return grid;
}

void ResetScreen() {
  grid = ScreenGrid{};
}

}  // namespace vemko
