#include "ops/needed_work.h"

#include "link/sequences.h"
#include "ops/erase.h"
#include "ops/port_failure.h"
#include "ops/progress.h"
#include "platform/console.h"
#include "platform/port.h"
#include "platform/port_trace.h"
#include "state/state.h"
#include "ui/progress_bar.h"
#include "ui/stderr_lines.h"

namespace vemko {

namespace {

struct ChipRead {
  bool blank = true;
  bool holdsImage = true;
};

// Stops at the first byte that rules out what is looked for, since then the chip is erased
// anyway: a chip holding other code costs a few bytes' read, not the whole chip's.
ChipRead ReadChip(bool wantBlank, bool wantImage) {
  PortSequence named("ReadBeforeErase");
  const uint16_t base = State.PortBase;
  ChipRead r{wantBlank, wantImage};
  // The RST edge of EnterReadMode puts the counter at 0.
  EnterReadMode(base);
  for (int i = 0; i < State.McuSize && (r.blank || r.holdsImage) && PortConnected(); ++i) {
    const uint8_t b = ShiftInByte(base);
    r.blank = r.blank && b == 0xFF;
    r.holdsImage = r.holdsImage && b == State.Image[static_cast<size_t>(i)];
    NextAddress(base);
  }
  PowerUp(base);
  return r;
}

}  // namespace

EraseOutcome EraseWhereNeeded(const EraseMode& mode) {
  // A locked chip may read FF everywhere, and after an image of FF alone no verify could tell it
  // from a blank one.
  bool imageBlank = true;
  for (int i = 0; i < State.McuSize && imageBlank; ++i)
    imageBlank = State.Image[static_cast<size_t>(i)] == 0xFF;
  if (imageBlank) {
    Inform("erase", "the image is FF alone, so no verify could show a locked chip; erasing");
    EraseAndBlankCheck();
    return EraseOutcome::Erased;
  }
  // An image larger than the chip is never held by it, however its first bytes read.
  const bool fits = State.ImageLength <= State.McuSize;
  const ChipRead r = ReadChip(mode.spareBlank, mode.spareHoldingImage && fits);
  if (PortFailed()) return EraseOutcome::Erased;
  if (r.holdsImage) {
    Inform("update", "chip already holds the image; not erased, not written");
    // Only an erase clears the lock bits, and they cannot be read: a locked chip stays locked.
    Inform("update", "E spared; lock bits stay as they were");
    return EraseOutcome::SparedHoldsImage;
  }
  if (r.blank && mode.spareBlank) {
    // The read just made was the blank check: its line and result as after an erase.
    NewLine();
    Inform("erase", "chip already blank, not erased");
    WriteText("Blank check ");
    MarkBarPosition();
    ShowByteProgress(State.McuSize - 1, 4);
    NewLine();
    WriteText("EEprom empty");
    return EraseOutcome::SparedBlank;
  }
  EraseAndBlankCheck();
  return EraseOutcome::Erased;
}

}  // namespace vemko
