/*
 * Takes the time once in UTC, converts it to local time and derives the offset from the difference
 * of the two.
 */
#include <windows.h>

#include "local_clock.h"

namespace wiremon {
namespace {

long long Ticks(const SYSTEMTIME& time) {  // 100 ns since 1601
  FILETIME file_time{};
  SystemTimeToFileTime(&time, &file_time);
  return (static_cast<long long>(file_time.dwHighDateTime) << 32) | file_time.dwLowDateTime;
}

}  // namespace

LocalTime LocalNow() {
  SYSTEMTIME utc{};
  GetSystemTime(&utc);
  // Starts as a copy, so a failed conversion leaves UTC with offset 0.
  SYSTEMTIME local = utc;
  // The offset in force at this moment, daylight saving time included.
  SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
  constexpr long long kTicksPerMinute = 600'000'000;
  // Whole dates are compared, so crossing midnight does no harm: 14:00 local less 12:00 UTC is
  // 72,000,000,000 ticks, or 120 minutes.
  const long long offset = Ticks(local) - Ticks(utc);
  return {.year = local.wYear,
          .month = local.wMonth,
          .day = local.wDay,
          .hour = local.wHour,
          .minute = local.wMinute,
          .second = local.wSecond,
          .millisecond = local.wMilliseconds,
          .utc_offset_minutes = static_cast<int>(offset / kTicksPerMinute)};
}

}  // namespace wiremon
