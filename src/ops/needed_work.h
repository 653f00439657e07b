// The batch face's E when one read of the chip may show that the erase, or the erase and the
// write after it, would change nothing.
#pragma once
#include <cstdint>

namespace vemko {

// What the E did: erased as always, or passed by a chip that reads blank, or (with UpdateOnly)
// passed by a chip that already holds the image, so that the W after it is passed by too.
enum class EraseOutcome : uint8_t { Erased, SparedBlank, SparedHoldsImage };

// Reads the chip (addresses 0 to McuSize - 1) and erases and blank-checks it only when
// EraseOnlyIfNeeded or UpdateOnly leaves the erase to be done. A spared blank chip shows the
// blank check's line and result, not the erase's; a chip spared as holding the image shows
// nothing on the console. Each spared erase is said on stderr.
EraseOutcome EraseWhereNeeded();

}  // namespace vemko
