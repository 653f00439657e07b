/*
 * Records for each image byte what put it there, and uses that to find bytes left over past a
 * loaded file and to say what programming would write when nothing was loaded. FillBeforeLoad must
 * run before a load marks its bytes, because it resets every origin to None. LeftoverRanges must
 * run after it, when ImageLength is the new file's.
 */
#include "image/image_origin.h"

#include <algorithm>
#include <cstdio>

#include "ui/stderr_lines.h"

namespace vemko {

void MarkImage(unsigned from, unsigned to, ByteOrigin origin) {
  // The end is clipped to the image, so a range reaching past it marks only what exists.
  to = std::min<unsigned>(to, kImageSize);
  for (unsigned a = from; a < to; ++a) State.ImageOrigin[a] = origin;
  if (origin != ByteOrigin::None) State.ImageGiven = 1;
}

void FillBeforeLoad() {
  // A negative value means that no fill was asked for; the old bytes and their origins then stay.
  if (State.LoadFill < 0) return;
  State.Image.fill(static_cast<uint8_t>(State.LoadFill));
  State.ImageOrigin.fill(ByteOrigin::None);
}

std::string LeftoverRanges() {
  const unsigned end = std::min<unsigned>(State.McuSize, kImageSize);
  // Only bytes from a file or a chip count as left over; any other origin ends a range.
  auto left = [](unsigned a) {
    return State.ImageOrigin[a] == ByteOrigin::File || State.ImageOrigin[a] == ByteOrigin::Chip;
  };
  std::string ranges;
  for (unsigned a = State.ImageLength; a < end;) {
    if (!left(a)) {
      ++a;
      continue;
    }
    // The run grows while the next byte is also left over. A run of one byte is written as a
    // single address without a dash.
    unsigned last = a;
    while (last + 1 < end && left(last + 1)) ++last;
    if (!ranges.empty()) ranges += ", ";
    ranges += AddressText(a);
    if (last != a) ranges.append("-").append(AddressText(last));
    a = last + 1;
  }
  return ranges;
}

void WarnOfLeftovers() {
  const std::string ranges = LeftoverRanges();
  if (!ranges.empty())
    Warn(std::string("L: ").append(ranges).append(
        " still hold what an earlier load or read left (--fill clears them)"));
}

std::string NothingLoadedText(bool sizeKnown) {
  if (State.ImageGiven) return "";
  // Any chip size may come, so the image as far as the largest.
  const unsigned size = sizeKnown ? std::min<unsigned>(State.McuSize, kImageSize) : kImageSize;
  const auto first = State.Image.begin();
  const bool same = std::all_of(first, first + size, [](uint8_t b) { return b == State.Image[0]; });
  char text[64];
  if (same && sizeKnown)
    std::snprintf(text, sizeof text, "the chip gets %u bytes of %02X", size, State.Image[0]);
  else if (same)
    std::snprintf(text, sizeof text, "every byte of the chip gets %02X", State.Image[0]);
  else if (sizeKnown)
    std::snprintf(text, sizeof text, "the chip gets the %u bytes the image holds", size);
  else
    std::snprintf(text, sizeof text, "the chip gets the bytes the image holds");
  return text;
}

}  // namespace vemko
