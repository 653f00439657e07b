// The benchmarks' run count; the number readers themselves are the program's (platform/numbers.h).
#pragma once
#include "platform/numbers.h"

namespace vemko::test {

// A benchmark's number of runs: its first argument (at least 1), or fallback without one. An
// argument that is no number ends the benchmark with its usage line and status 2.
int RunsArgument(int argc, char** argv, int fallback);

}  // namespace vemko::test
