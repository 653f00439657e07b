// Saving the image to a file.
#pragma once
#include <string>

namespace vemko {

void SaveImage();

// The file a save of name writes: a name with no dot anywhere gets the extension of its format.
std::string SavedName(const std::string& name, bool intelHex);

}  // namespace vemko
