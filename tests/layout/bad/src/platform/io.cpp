#include <board/sim.h>
#include "platform/../board/sim.h"
#include <sys/stat.h>
#include "platform/clock.h"
