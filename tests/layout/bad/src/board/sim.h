#include "platform/clock.h"
#include "terminal/keys.h"
