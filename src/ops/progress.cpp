/*
 * Places an operation's label and draws its bar; WriteLabel comes first, since it marks the spot
 * right after the text where the bar goes.
 */
#include "ops/progress.h"

#include "platform/console.h"
#include "state/state.h"
#include "ui/progress_bar.h"

namespace vemko {

void WriteLabel(const char* mainScreen, const char* batch, bool newLine) {
  if (State.Interactive) {
    MoveToStatusLabel();
    WriteText(mainScreen);
  } else {
    if (newLine) NewLine();
    WriteText(batch);
  }
  MarkBarPosition();
}

void ShowByteProgress(int index, int percentWidth) {
  ShowProgress(static_cast<uint32_t>(index), State.McuSize, percentWidth);
}

}  // namespace vemko
