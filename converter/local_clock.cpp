/*
 * Reads the local clock once and formats that one reading twice, as date and as time, so the two
 * cannot fall on either side of midnight. Windows builds use the system's formatting calls, others
 * strftime.
 */
#include "local_clock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <clocale>
#include <ctime>
#endif

namespace {
constexpr const char* kUnknown = "unknown";
// Each text holds at most this many characters minus one.
constexpr int kBufferSize = 80;
}  // namespace

#ifdef _WIN32

DateTimeText local_date_time() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char date[kBufferSize];
  char time[kBufferSize];
  const bool date_ok = GetDateFormatA(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE, &now, nullptr,
                                      date, kBufferSize) != 0;
  const bool time_ok = GetTimeFormatA(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE, &now, nullptr,
                                      time, kBufferSize) != 0;
  // The buffers start uninitialised, so one whose call failed must not be read.
  return {date_ok ? date : kUnknown, time_ok ? time : kUnknown};
}

#else

DateTimeText local_date_time() {
  // A program starts in the "C" locale; without this call %x and %X would ignore the user's.
  std::setlocale(LC_TIME, "");
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  const bool clock_ok = now != static_cast<std::time_t>(-1) && localtime_r(&now, &local) != nullptr;
  const auto format = [&](const char* pattern) -> std::string {
    char text[kBufferSize];
    if (!clock_ok || std::strftime(text, sizeof text, pattern, &local) == 0) return kUnknown;
    return text;
  };
  return {format("%x"), format("%X")};
}

#endif
