/*
 * Draws a panel of a title and eight rows of sixteen image bytes, picking out the bytes listed as
 * differing in another colour. Everything comes from the shared State, and the drawing goes
 * through the current text window and attribute, which are changed on the way.
 */
#include "image/hex_view.h"

#include <algorithm>

#include "platform/console.h"
#include "state/state.h"
#include "ui/attributes.h"
#include "ui/regions.h"
#include "ui/text.h"

namespace vemko {

namespace {

void WriteTitle() {
  if (State.ImageFromFile) {
    WriteText(" File contents ");
    WriteName(State.ReadFileName);
    WriteText("(");
    WriteReal(State.ImageLength / 1024.0, 3, 1);
  } else {
    WriteText(" MCU memory contents (");
    WriteReal(State.McuSize / 1024.0, 3, 1);
  }
  WriteText("KB)");
}

// The binary search needs DifferingBytes in ascending order; unsorted marks would be missed.
bool Differs(int address) {
  const auto& marks = State.DifferingBytes;
  return std::binary_search(marks.begin(), marks.end(), static_cast<uint16_t>(address));
}

}  // namespace

void DrawHexView(int column, int row, int offset) {
  SetWindow(column, row, column + 53, row + 8);
  FillWindow(' ', ByDisplay(kPanel));
  // A title wider than the panel wraps, and the rows below push the panel up: no clipping.
  TextAttribute = ByDisplay(kHeading);
  WriteTitle();
  ClearToLineEnd();
  NewLine();
  for (int r = 0; r < 8; ++r) {
    int a = offset + 16 * r;
    TextAttribute = ByDisplay(kHexAddress);
    WriteText(std::string(" ")
                  .append(HexByte(static_cast<uint8_t>(a >> 8)))
                  .append(HexByte(static_cast<uint8_t>(a)))
                  .append(" "));
    TextAttribute = ByDisplay(kPanelText);
    std::string bytes;
    for (int k = 0; k < 16; ++k) {
      if (k > 0) bytes += ' ';
      // Wraps round to the start of the image, so a view near its end never reads past the buffer.
      const int address = (a + k) % kImageSize;
      const std::string hex = HexByte(State.Image[static_cast<size_t>(address)]);
      // Plain bytes are gathered and written in one go; a differing byte first flushes them, then
      // is written in its own colour. The blank before it was already added to the plain run, so
      // it keeps the plain colour.
      if (!Differs(address)) {
        bytes += hex;
        continue;
      }
      WriteText(bytes);
      bytes.clear();
      TextAttribute = ByDisplay(kHexDifference);
      WriteText(hex);
      TextAttribute = ByDisplay(kPanelText);
    }
    WriteText(bytes);
    // No break after the last row, so the panel never scrolls.
    if (r < 7) NewLine();
  }
  // Later text would otherwise stay confined to the panel.
  SetWholeScreenWindow();
}

void DrawMainHexView(int offset) {
  DrawHexView(kHexViewColumn, kHexViewRow, offset);
}

}  // namespace vemko
