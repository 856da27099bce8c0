#pragma once
// The line of progress of a load on a terminal: rewritten in place, never wider than the
// terminal, and cleared for the line that tells the outcome.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "firmware_load.h"

namespace wiremon {

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  // Progress appears once a load has run this long, and is rewritten at most this often.
  static constexpr std::chrono::milliseconds kDelay{1000};
  static constexpr std::chrono::milliseconds kInterval{100};

  // `name` is the image's as the user gave it; `columns` the terminal's width, 0 for no terminal
  // (then nothing is ever written). The load starts at the first call of `now`.
  ProgressLine(std::string name, std::size_t columns, std::function<Clock::time_point()> now,
               std::function<void(std::string_view)> write);

  // Rewrites the line with `progress` once the load has run kDelay, at most every kInterval.
  void Show(const LoadProgress& progress);
  // Clears a line that was shown and puts the cursor at its start, for the outcome's line.
  void Finish();

 private:
  std::string Fitted(const LoadProgress& progress) const;

  const std::string name_;
  const std::size_t columns_;
  const std::function<Clock::time_point()> now_;
  const std::function<void(std::string_view)> write_;
  const Clock::time_point start_;
  Clock::time_point last_;
  std::size_t shown_columns_ = 0;  // of the line on the terminal, 0 while none is
};

}  // namespace wiremon
