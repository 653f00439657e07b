#include "board/sim.h"
