#include "ui/progress_bar.h"

#include <algorithm>
#include <cmath>

#include "platform/console.h"
#include "platform/presenter.h"
#include "state/state.h"
#include "ui/attributes.h"
#include "ui/text.h"

namespace vemko {

namespace {

// Whole percent of done out of total, an exact half rounded up; an empty total counts as done.
int Percent(uint32_t done, uint32_t total) {
  if (total == 0) return 100;
  return static_cast<int>((200 * static_cast<uint64_t>(done) + total) / (2 * total));
}

// The widest percentage on the status line, "100%" in four columns before its "%".
constexpr int kWidestPercent = 4;

}  // namespace

void ProgressBar(uint8_t column, uint8_t row, uint8_t width, int16_t done, int16_t total,
                 char doneChar, char restChar, uint8_t attribute) {
  MoveCursor(column, row);
  TextAttribute = attribute;
  // Out-of-range counts must not draw past the bar: no total counts as finished, and done is
  // held inside 0..total.
  int n = width;
  if (total > 0) {
    int d = std::clamp<int>(done, 0, total);
    n = static_cast<int>(std::round(static_cast<double>(d) / total * width));
    n = std::clamp(n, 0, static_cast<int>(width));
  }
  WriteText(RepeatChar(n, doneChar));
  WriteText(RepeatChar(width - n, restChar));
}

void MoveToStatusLabel() {
  TextAttribute = ByDisplay(kPanelText);
  MoveCursor(kStatusLabelColumn, kScreenRows);
}

void MarkBarPosition() {
  State.BarX = static_cast<uint8_t>(CursorColumn());
  State.BarY = static_cast<uint8_t>(CursorRow());
}

void ShowProgress(uint32_t done, uint32_t total, int percentWidth) {
  // The bar cannot divide by an empty total: it shows full.
  int16_t barDone = static_cast<int16_t>(total == 0 ? 1 : done);
  int16_t barTotal = static_cast<int16_t>(total == 0 ? 1 : total);
  if (State.Interactive)
    ProgressBar(45, 25, 30, barDone, barTotal, '\xB0', '\xB2', kInverse);
  else
    ProgressBar(State.BarX, State.BarY, 15, barDone, barTotal, '*', '\xFA', kPlain);
  // In the attribute the bar left in force.
  WriteReal(Percent(done, total), percentWidth, 0);
  WriteChar('%');
  // A narrower percentage than the last one (blank check, then programming) leaves nothing of it.
  if (State.Interactive && percentWidth < kWidestPercent)
    WriteText(Spaces(kWidestPercent - percentWidth));
  // Called after every byte of a chip operation: the terminal follows at its own pace, and only
  // here, so that a frame never shows the new bar with the old percentage.
  PresentScreenIfDue();
}

}  // namespace vemko
