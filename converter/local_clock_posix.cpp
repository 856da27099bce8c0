/*
 * Formats one reading of the clock as date and time through strftime; a part reads "unknown" when
 * the clock or its own formatting fails.
 */
#include <clocale>
#include <ctime>

#include "local_clock.h"

namespace {
constexpr const char* kUnknown = "unknown";
// Each text holds at most this many characters minus one.
constexpr int kBufferSize = 80;
}  // namespace

imgpack::DateTimeText local_date_time() {
  std::setlocale(LC_TIME, "");
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  const bool clock_ok = now != static_cast<std::time_t>(-1) && localtime_r(&now, &local) != nullptr;
  const auto format = [&](const char* pattern) -> std::string {
    char text[kBufferSize];
    // strftime returns 0 when the text does not fit, and the buffer's content is then unspecified.
    if (!clock_ok || std::strftime(text, sizeof text, pattern, &local) == 0) return kUnknown;
    return text;
  };
  return {format("%x"), format("%X")};
}
