/*
 * Gives a test window's command line control over a simulated board and measures how the poll runs
 * against it. Parse has to come first, since Apply copies its settings into the board and, only
 * when a duration was given, installs two callbacks that collect times and counts in this object.
 * Report then reads what they left. The callbacks hold a pointer to this object, so it must
 * outlive their use by the board.
 */
#include "simulated_run.h"

#include <charconv>
#include <cstdio>
#include <string_view>
#include <utility>

#include "poll.h"

namespace wiremon {
namespace {

// The whole text must be a number: "5x" stops short of the end and is refused, as are "-1" and an
// empty text.
bool ReadNumber(const char* text, double& value) {
  const std::string_view digits(text);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc{} && end == digits.data() + digits.size() && value >= 0;
}

}  // namespace

bool SimulatedRun::Parse(int& argc, char** argv) {
  // Unknown arguments slide down over the removed ones; slot 0 keeps the program name.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option(argv[i]);
    double value = 0;
    if (option == "--stuck") {
      stuck_ = true;
    } else if (option == "--transfer-us" || option == "--seconds") {
      if (i + 1 == argc || !ReadNumber(argv[i + 1], value)) {
        std::fprintf(stderr, "%s: %s needs a number\n", argv[0], argv[i]);
        return false;
      }
      ++i;
      if (option == "--seconds") {
        seconds_ = std::chrono::duration<double>(value);
      } else {
        transfer_time_ = std::chrono::microseconds(static_cast<long>(value));
      }
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  // Argument lists end in a null pointer; kept is at most the old count, so this slot exists.
  argv[argc] = nullptr;
  return true;
}

void SimulatedRun::Apply(SimulatedController& board, std::function<void()> end) {
  board.stuck = stuck_;
  // Being stuck overrides any given transfer time.
  board.transfer_time = stuck_ ? std::chrono::milliseconds(kRequestTimeoutMs) : transfer_time_;
  if (!seconds_) return;
  board.tick_started = [this] {
    const Clock::time_point now = Clock::now();
    // The first tick has no predecessor, so ticks at 0, 10 and 25 ms give two gaps, the shortest
    // 10 ms. Ticks after the measured time are left out.
    if (last_tick_ && !last_) {
      const Clock::duration gap = now - *last_tick_;
      if (!shortest_gap_ || gap < *shortest_gap_) shortest_gap_ = gap;
      ++gaps_;
      if (gap < std::chrono::milliseconds(kMinimumTimerIntervalMs)) ++short_gaps_;
    }
    last_tick_ = now;
  };
  // A stuck board calls no after_request: its run is not measured.
  board.after_request = [this, end = std::move(end)](SimulatedController&) {
    const Clock::time_point now = Clock::now();
    ++requests_;
    if (!first_) first_ = now;
    // Setting last_ first makes this branch run once, even if requests still arrive while the
    // window closes.
    if (!last_ && now - *first_ >= *seconds_) {
      last_ = now;
      end();
    }
  };
}

void SimulatedRun::Report() const {
  if (!seconds_ || !first_) return;
  // A window closed before its time has no last_, so the time runs up to now.
  const std::chrono::duration<double> elapsed = last_.value_or(Clock::now()) - *first_;
  std::printf("requests %ld seconds %.3f\n", requests_, elapsed.count());
  if (shortest_gap_) {
    std::printf("shortest gap between tick starts %.3f\n",
                std::chrono::duration<double, std::milli>(*shortest_gap_).count());
    std::printf("gaps under %u ms %ld of %ld\n", kMinimumTimerIntervalMs, short_gaps_, gaps_);
  }
  std::fflush(stdout);
}

}  // namespace wiremon
