// Checks of the words made before anything runs, for host options that depend on them.
#pragma once
#include <string>
#include <vector>

namespace vemko {

// Whether an L comes before the first letter that changes the chip (E, W, X), so that an
// image of the wrong file stops the run before the chip is touched.
bool LoadGuardsChipChanges(const std::vector<std::string>& words);

}  // namespace vemko
