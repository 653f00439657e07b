/*
 * Defines the shared state and resets it by assigning a fresh one.
 */
#include "state/state.h"

namespace vemko {

ProgramState State;

void ResetState() {
  State = ProgramState{};
}

}  // namespace vemko
