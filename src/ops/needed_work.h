// The batch face's E when one read of the chip may show that the erase, or the erase and the
// write after it, would change nothing.
#pragma once
#include <cstdint>

namespace vemko {

// What the E did: erased as always, or passed by a chip that reads blank, or (with
// spareHoldingImage) passed by a chip that already holds the image, so that the W after it is
// passed by too.
enum class EraseOutcome : uint8_t { Erased, SparedBlank, SparedHoldsImage };

// Which chips the batch face's E may pass by, chosen once for the run: one that reads blank
// (--erase=auto), one that already holds the image (--update).
struct EraseMode {
  bool spareBlank = false;
  bool spareHoldingImage = false;
  bool MaySpare() const { return spareBlank || spareHoldingImage; }
};

// Reads the chip (addresses 0 to McuSize - 1) and erases and blank-checks it only when the mode
// leaves the erase to be done. A spared blank chip shows the blank check's line and result, not
// the erase's; a chip spared as holding the image shows nothing on the console. Each spared
// erase is said on stderr.
EraseOutcome EraseWhereNeeded(const EraseMode& mode);

}  // namespace vemko
