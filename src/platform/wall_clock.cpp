/*
 * Gives the time of day in milliseconds, from the system or from a fixed value, and formats it as
 * UTC text.
 */
#include "platform/wall_clock.h"

#include <time.h>

#include <cstdio>

namespace vemko {

namespace {
// 0 means not fixed, so the epoch itself cannot be set as a test time.
int64_t fixedMs = 0;
}  // namespace

void SetWallClockMs(int64_t ms) {
  fixedMs = ms;
}

int64_t WallClockMs() {
  if (fixedMs != 0) return fixedMs;
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string UtcTimestamp(int64_t ms) {
  // 1500 ms splits into second 1 and remainder 500, printed as 1970-01-01T00:00:01.500Z.
  time_t seconds = static_cast<time_t>(ms / 1000);
  tm t{};
  ::gmtime_r(&seconds, &t);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                static_cast<int>(ms % 1000));
  return text;
}

}  // namespace vemko
