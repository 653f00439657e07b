#include "board/sim.h"
#include "ui/box.h"
#include "erase.h"
