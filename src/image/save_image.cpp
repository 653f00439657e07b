/*
 * Writes the image's first McuSize bytes to a disk file, raw or as Intel HEX text as
 * State.SaveIntelHex says. The name comes from the line editor in the interactive face and from
 * State.WriteFileName in batch; both then go through SavedName and one shared write. Raw bytes
 * under an Intel HEX name are still saved, with a warning afterwards.
 */
#include "image/save_image.h"

#include <algorithm>

#include "image/intel_hex.h"
#include "platform/console.h"
#include "platform/files.h"
#include "state/state.h"
#include "ui/attributes.h"
#include "ui/line_editor.h"
#include "ui/message_box.h"
#include "ui/progress_bar.h"
#include "ui/stderr_lines.h"

namespace vemko {

namespace {

// A name that says Intel HEX over raw bytes fails to load in most other tools.
void WarnOfRawBytesInAHexName(const std::string& name) {
  if (State.Interactive) {
    MessageBox("Saved as raw bytes, not Intel HEX (--save-format=ihex)");
    return;
  }
  Warn(NameInLine(name) + " is written as raw bytes; --save-format=ihex writes Intel HEX");
}

}  // namespace

std::string SavedName(const std::string& name, bool intelHex) {
  if (name.find('.') != std::string::npos) return name;
  return name + (intelHex ? ".HEX" : ".BIN");
}

void SaveImage() {
  State.HelpTopic = topic::SaveName;
  std::string name;
  if (State.Interactive) {
    MoveCursor(kStatusLabelColumn, kScreenRows);
    TextAttribute = ByDisplay(kPanel);
    WriteText("File name :             ");
    ClearToLineEnd();
    uint8_t code = 0;
    EditLine(32, 25, 12, name, code);
    // Code 1 from the editor drops the save before any file is opened.
    if (code == 1) return;
  } else {
    name = State.WriteFileName;
    NewLine();
    WriteText("Save memory data to a disk file ");
    WriteName(State.WriteFileName);
  }
  if (name.empty()) return;
  name = SavedName(name, State.SaveIntelHex);
  // Never past the image, whatever a damaged settings file claimed.
  int size = std::min<int>(State.McuSize, kImageSize);
  // Must outlive the write below, since bytes points into it when the format is Intel HEX.
  const std::string text =
      State.SaveIntelHex ? IntelHexText(State.Image.data(), static_cast<size_t>(size)) : "";
  const void* bytes =
      State.SaveIntelHex ? static_cast<const void*>(text.data()) : State.Image.data();
  // The text is longer than the bytes it encodes, so the size is taken anew; the file is written
  // as one record of that size.
  if (State.SaveIntelHex) size = static_cast<int>(text.size());
  File file;
  Error err;
  if (!OpenForWrite(name, size, &file, &err) || !WriteRecords(file, bytes, 1, &err) ||
      !CloseFile(file, &err))
    Fatal(err);
  if (!State.SaveIntelHex && HasIntelHexName(name)) WarnOfRawBytesInAHexName(name);
}

}  // namespace vemko
