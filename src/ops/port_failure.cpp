#include "ops/port_failure.h"

#include "image/state.h"
#include "platform/port.h"

namespace vemko {

bool PortFailed() {
  if (PortConnected()) return false;
  State.ErrorFlag = 1;
  return true;
}

}  // namespace vemko
