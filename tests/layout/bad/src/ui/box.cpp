#include "state/state.h"
#include "ui/box.h"

#include "ops/erase.h"
