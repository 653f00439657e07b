// The checks that the words and the host options alone decide, made before anything runs: one
// refusal, for exit code 64. What needs the chip or the loaded image is checked where it runs.
#pragma once
#include <string>

#include "shell/host_options.h"
#include "shell/plan.h"

namespace vemko {

// Whether an L comes before the first letter that changes the chip (E, W, X), so that an
// image of the wrong file stops the run before the chip is touched.
bool LoadGuardsChipChanges(const Plan& plan);

// Empty when the options can act on the plan; else the one line that says why not.
std::string PlanRefusal(const Plan& plan, const HostOptions& options);

// Whether a W comes before any L or R: it then writes an image nothing was put into since start.
bool WritesBeforeAnyLoad(const Plan& plan);

}  // namespace vemko
