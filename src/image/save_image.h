// Saving the image to a file.
#pragma once
namespace vemko {

void SaveImage();

}  // namespace vemko
