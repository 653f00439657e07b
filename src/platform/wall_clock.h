// The date and time of day in UTC, for records that outlive the run (the chip log).
#pragma once
#include <cstdint>
#include <string>

namespace vemko {

// Milliseconds since 1970-01-01 00:00 UTC.
int64_t WallClockMs();
// "2026-12-25T14:03:07.042Z".
std::string UtcTimestamp(int64_t ms);

// Test seam: a fixed time instead of the system's (0: the system's again).
void SetWallClockMs(int64_t ms);

}  // namespace vemko
