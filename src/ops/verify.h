// Comparing the chip with the image.
#pragma once
namespace vemko {

void VerifyMcu();

}  // namespace vemko
