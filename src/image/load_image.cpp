#include "image/load_image.h"

#include <algorithm>
#include <cstdint>

#include "image/hex_view.h"
#include "image/intel_hex.h"
#include "image/state.h"
#include "platform/console.h"
#include "platform/files.h"
#include "ui/glyph_text.h"
#include "ui/message_box.h"
#include "ui/progress_bar.h"
#include "ui/text.h"

namespace vemko {

namespace {

constexpr char kTooLarge[] = "File size not approperiate (>4KB)";
// No Intel HEX text for a 4 KB image comes near this; a bigger file is taken as raw.
constexpr uint32_t kMaxHexText = 1 << 20;

// The image stays as it was; in the batch face the step has failed, so the run stops.
void Refuse(const std::string& why) {
  MessageBox(why);
  if (!State.Interactive) State.ErrorFlag = 1;
}

// Shows the label, then fills the first length bytes of the image, one pass per byte with the
// progress display; the extra last pass puts nothing in and ends the display at 100 %.
template <class PutByte>
void FillImage(uint32_t length, PutByte putByte) {
  if (State.Interactive) {
    MoveToStatusLabel();
    // Cut at the row's end: a long name must not wrap off the bottom row and scroll the screen.
    WriteGlyphs("Loading " + State.ReadFileName + Spaces(15));
  } else {
    WriteText("Loading file " + State.ReadFileName + " ");
  }
  MarkBarPosition();
  State.ImageLength = static_cast<uint16_t>(length);
  for (uint32_t i = 0; i <= length; ++i) {
    if (i < length) putByte(i);
    ShowProgress(i, length, 4);
  }
  State.ImageFromFile = 1;
}

// content: the file's bytes when they have been read already (a .hex name), else null.
void LoadRaw(File& file, uint32_t length, const std::string* content) {
  if (length > kImageSize) {
    Refuse(kTooLarge);
    return;
  }
  if (content)
    FillImage(static_cast<uint32_t>(content->size()),
              [&](uint32_t i) { State.Image[i] = static_cast<uint8_t>((*content)[i]); });
  else
    FillImage(length, [&](uint32_t i) { ReadRecords(file, &State.Image[i], 1); });
}

void LoadIntelHex(const std::string& content) {
  IntelHexImage hex = ParseIntelHex(content);
  if (hex.status == IntelHexImage::kTooLarge) {
    Refuse(kTooLarge);
    return;
  }
  if (hex.status == IntelHexImage::kBadRecord) {
    Refuse(hex.message);
    return;
  }
  FillImage(hex.length, [&](uint32_t i) { State.Image[i] = hex.bytes[i]; });
  // Gaps and the rest stay erased, so that they program as blank.
  std::copy(hex.bytes.begin() + hex.length, hex.bytes.end(), State.Image.begin() + hex.length);
}

}  // namespace

void LoadImage(const std::string& name) {
  if (name != kNoFile) {
    // Stored before opening: a refused file stays named.
    State.ReadFileName = name;
    File file = OpenForRead(name, 1);
    if (!State.Interactive) NewLine();
    uint32_t length = FileLength(file);
    if (HasIntelHexName(name) && length <= kMaxHexText) {
      std::string content(length, '\0');
      content.resize(
          static_cast<size_t>(ReadRecords(file, content.data(), static_cast<int>(length))));
      if (LooksLikeIntelHex(content))
        LoadIntelHex(content);
      else
        LoadRaw(file, length, &content);
    } else {
      LoadRaw(file, length, nullptr);
    }
    CloseFile(file);
  }
  if (State.Interactive)
    DrawHexView(26, 3, State.ViewOffset);
  else
    NewLine();
}

}  // namespace vemko
