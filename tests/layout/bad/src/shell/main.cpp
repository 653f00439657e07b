#include "board/sim.h"
#include "ops/erase.h"
#include "terminal/keys.h"
