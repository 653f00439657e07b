#include "ops/progress.h"

#include "image/state.h"
#include "platform/console.h"
#include "platform/presenter.h"
#include "ui/attributes.h"
#include "ui/progress_bar.h"

namespace vemko {

void MarkBarPosition() {
  State.BarX = static_cast<uint8_t>(CursorColumn());
  State.BarY = static_cast<uint8_t>(CursorRow());
}

void WriteLabel(const char* mainScreen, const char* batch, bool newLine) {
  if (State.Interactive) {
    TextAttribute = ByDisplay(kPanelText);
    MoveCursor(13, 25);
    WriteText(mainScreen);
  } else {
    if (newLine) NewLine();
    WriteText(batch);
  }
  MarkBarPosition();
}

void ShowByteProgress(int index, int percentWidth) {
  int16_t done = static_cast<int16_t>(index);
  int16_t total = static_cast<int16_t>(State.McuSize);
  if (State.Interactive)
    ProgressBar(45, 25, 30, done, total, '\xB0', '\xB2', kInverse);
  else
    ProgressBar(State.BarX, State.BarY, 15, done, total, '*', '\xFA', kPlain);
  // In the attribute the bar left in force.
  WriteReal(static_cast<double>(index) / State.McuSize * 100.0, percentWidth, 0);
  WriteChar('%');
  PresentScreenIfDue();
}

}  // namespace vemko
