// Loading an image file into the image.
#pragma once
#include <string>

namespace vemko {

void LoadImage(const std::string& name);

}  // namespace vemko
