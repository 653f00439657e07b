// Loading an image file into the image.
#pragma once
#include <string>

namespace vemko {

// Names the image file (kNoFile for none) and loads it; the name is what the screens show.
void LoadImage(const std::string& name);
// Names the image file to load later, as it is found from the current directory now.
void NameImageFile(const std::string& name);
// Loads the named image file again, wherever the current directory has moved since it was named.
void ReloadImage();

}  // namespace vemko
