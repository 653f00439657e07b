// Writing the image into the chip.
#pragma once
namespace vemko {

void ProgramMcu();

}  // namespace vemko
