// The progress bar every long operation draws, and the progress display around it: a label,
// then the bar and the percentage after every step, in the face that Interactive selects.
#pragma once
#include <cstdint>

namespace vemko {

void ProgressBar(uint8_t column, uint8_t row, uint8_t width, int16_t done, int16_t total,
                 char doneChar, char restChar, uint8_t attribute);

// Main screen: where an operation's label or prompt stands on the status line; the bar follows
// at column 45 whatever the label's length.
constexpr int kStatusLabelColumn = 13;
// The cursor there, in the labels' attribute.
void MoveToStatusLabel();

// Notes where the bar of the batch face goes: right after the label just written.
void MarkBarPosition();

// The bar for done of total, then the whole percentage in percentWidth and "%". An exact half
// percent is taken upward; an empty total shows as finished.
void ShowProgress(uint32_t done, uint32_t total, int percentWidth);

}  // namespace vemko
