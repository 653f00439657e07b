// Reading the chip into the image.
#pragma once
namespace vemko {

void ReadMcu();

}  // namespace vemko
