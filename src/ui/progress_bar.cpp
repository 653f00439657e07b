#include "ui/progress_bar.h"

#include <algorithm>
#include <cmath>

#include "platform/console.h"
#include "platform/presenter.h"
#include "ui/text.h"

namespace vemko {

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
  // Called after every byte of a chip operation: the terminal follows at its own pace.
  PresentScreenIfDue();
}

}  // namespace vemko
