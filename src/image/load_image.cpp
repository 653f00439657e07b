#include "image/load_image.h"

#include <cstdint>

#include "image/hex_view.h"
#include "image/state.h"
#include "platform/console.h"
#include "platform/files.h"
#include "ui/message_box.h"
#include "ui/progress_bar.h"
#include "ui/text.h"

namespace vemko {

namespace {

// Whole percent of done out of total, an exact half rounded up; an empty total counts as done.
int Percent(uint32_t done, uint32_t total) {
  if (total == 0) return 100;
  return static_cast<int>((200 * done + total) / (2 * total));
}

// The bar and the percentage after byte done of total. An empty file shows a full bar, since
// the bar cannot divide by zero.
void ShowLoadProgress(uint32_t done, uint32_t total) {
  int16_t barDone = static_cast<int16_t>(total == 0 ? 1 : done);
  int16_t barTotal = static_cast<int16_t>(total == 0 ? 1 : total);
  if (State.Interactive)
    ProgressBar(45, 25, 30, barDone, barTotal, static_cast<char>(0xB0), static_cast<char>(0xB2),
                0x70);
  else
    ProgressBar(State.BarX, State.BarY, 15, barDone, barTotal, '*', static_cast<char>(0xFA), 0x07);
  WriteReal(Percent(done, total), 4, 0);
  WriteText("%");
}

void ReadIntoImage(File& file, uint32_t length) {
  if (State.Interactive) {
    TextAttribute = State.ColorDisplay ? 0xF8 : 0x70;
    MoveCursor(13, 25);
    WriteText("Loading " + State.ReadFileName + Spaces(15));
  } else {
    WriteText("Loading file " + State.ReadFileName + " ");
  }
  State.BarX = static_cast<uint8_t>(CursorColumn());
  State.BarY = static_cast<uint8_t>(CursorRow());
  State.ImageLength = static_cast<uint16_t>(length);
  // The extra last pass reads nothing; it makes the display end at 100 %.
  for (uint32_t i = 0; i <= length; ++i) {
    if (i < length) ReadRecords(file, &State.Image[i], 1);
    ShowLoadProgress(i, length);
  }
}

}  // namespace

void LoadImage(const std::string& name) {
  if (name != kNoFile) {
    // Stored before opening: a refused file stays named.
    State.ReadFileName = name;
    File file = OpenForRead(name, 1);
    if (!State.Interactive) NewLine();
    uint32_t length = FileLength(file);
    if (length > kImageSize) {
      MessageBox("File size not approperiate (>4KB)");
      CloseFile(file);
    } else {
      ReadIntoImage(file, length);
      CloseFile(file);
      State.ImageFromFile = 1;
    }
  }
  if (State.Interactive)
    DrawHexView(26, 3, State.ViewOffset);
  else
    NewLine();
}

}  // namespace vemko
