#include "image/save_image.h"

#include <algorithm>

#include "platform/console.h"
#include "platform/files.h"
#include "state/state.h"
#include "ui/attributes.h"
#include "ui/line_editor.h"
#include "ui/progress_bar.h"

namespace vemko {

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
    if (code == 1) return;
  } else {
    name = State.WriteFileName;
    NewLine();
    WriteText("Save memory data to a disk file ");
    WriteName(State.WriteFileName);
  }
  if (name.empty()) return;
  if (name.find('.') == std::string::npos) name += ".BIN";
  // Never past the image, whatever a damaged settings file claimed.
  int size = std::min<int>(State.McuSize, kImageSize);
  File file;
  Error err;
  if (!OpenForWrite(name, size, &file, &err) || !WriteRecords(file, State.Image.data(), 1, &err) ||
      !CloseFile(file, &err))
    Fatal(err);
}

}  // namespace vemko
