/*
 * Reads the system clock once and breaks that one instant into local fields, so the milliseconds
 * and the UTC offset belong to the same moment.
 */
#include <time.h>

#include "local_clock.h"

namespace wiremon {

LocalTime LocalNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // tm_gmtoff is in seconds east of UTC: 7200 becomes 120 minutes.
  return {.year = local.tm_year + 1900,
          .month = local.tm_mon + 1,
          .day = local.tm_mday,
          .hour = local.tm_hour,
          .minute = local.tm_min,
          .second = local.tm_sec,
          .millisecond = static_cast<int>(now.tv_nsec / 1'000'000),
          .utc_offset_minutes = static_cast<int>(local.tm_gmtoff / 60)};
}

}  // namespace wiremon
