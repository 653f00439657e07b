/*
 * Turns a lost port connection into the shared ErrorFlag, which it sets but does not clear.
 */
#include "ops/port_failure.h"

#include "platform/port.h"
#include "state/state.h"

namespace vemko {

bool PortFailed() {
  if (PortConnected()) return false;
  State.ErrorFlag = 1;
  return true;
}

}  // namespace vemko
