#include <windows.h>

#include "local_clock.h"
#include "utf16_text.h"

namespace {

constexpr const char* kUnknown = "unknown";
// Each text holds at most this many characters minus one.
constexpr int kBufferSize = 80;

// The UTF-16 text of a formatting call in UTF-8, the encoding of every name that imgpack writes;
// kUnknown when the call failed.
std::string utf8_or_unknown(bool ok, const wchar_t* text) {
  if (!ok) return kUnknown;
  const std::wstring_view wide = text;
  return utf8_from_utf16(std::u16string(wide.begin(), wide.end()));
}

}  // namespace

imgpack::DateTimeText local_date_time() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t date[kBufferSize];
  wchar_t time[kBufferSize];
  const bool date_ok = GetDateFormatW(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE, &now, nullptr,
                                      date, kBufferSize) != 0;
  const bool time_ok = GetTimeFormatW(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE, &now, nullptr,
                                      time, kBufferSize) != 0;
  return {utf8_or_unknown(date_ok, date), utf8_or_unknown(time_ok, time)};
}
