// The hex view of 128 bytes of the image.
#pragma once
namespace vemko {

// The view's window with its top-left corner at column, row, from image address offset.
void DrawHexView(int column, int row, int offset);

// The view's place on the main screen, and the view drawn there.
constexpr int kHexViewColumn = 26, kHexViewRow = 3;
void DrawMainHexView(int offset);

}  // namespace vemko
