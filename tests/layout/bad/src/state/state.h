#include "platform/clock.h"
#include "ui/box.h"
