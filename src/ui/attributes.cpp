/*
 * Reads State.ColorDisplay at each call, so later drawing follows a change.
 */
#include "ui/attributes.h"

#include "state/state.h"

namespace vemko {

uint8_t ByDisplay(Look look) {
  return State.ColorDisplay ? look.colour : look.mono;
}

}  // namespace vemko
