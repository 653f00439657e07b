// The hex view of 128 bytes of the image.
#pragma once
namespace vemko {

void DrawHexView(int column, int row, int offset);

}  // namespace vemko
