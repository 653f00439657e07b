// The command-line words after the banner, as the plan gives them: file names, display options,
// batch sequences and the usage text.
#pragma once

#include "shell/chip_run.h"
#include "shell/plan.h"

namespace vemko {

// One chip's walk of the plan, with walked set when it went through to the end; the run stays the
// caller's, so that a chip cut short by a signal or a file error still has its record. A
// batch step that fails (ErrorFlag set, a port that is not connected, an image that L refused or
// had no name for) ends the walk there, said on stderr as "vemko: batch stopped: W failed" where
// words or letters were left.
void WalkChip(const Plan& plan, const RunPolicy& policy, ChipRun& run);
[[noreturn]] void ShowUsage();

}  // namespace vemko
