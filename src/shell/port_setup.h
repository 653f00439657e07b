// Chooses the port backend from the host options.
#pragma once
#include "shell/host_options.h"

namespace vemko {

void InstallPortResolver(const HostOptions& options);

}  // namespace vemko
