#include "image/load_image.h"

namespace vemko {

// PLACEHOLDER: not built yet.
void LoadImage(const std::string&) {}

}  // namespace vemko
