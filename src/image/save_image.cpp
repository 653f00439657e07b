#include "image/save_image.h"

namespace vemko {

// PLACEHOLDER: not built yet.
void SaveImage() {}

}  // namespace vemko
