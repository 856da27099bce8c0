#pragma once
// The command line of the programs that show the window against a simulated board, and the count
// that a measured run of one of them reports when it ends. Options:
//   --transfer-us N  every request takes N microseconds before the board answers
//   --stuck          every request runs into the timeout, taking kRequestTimeoutMs
//   --seconds S      the window closes S seconds after the first request; the program then
//                    prints "requests N seconds S" on standard output, and
//                    "shortest gap between tick starts MS" (in milliseconds)

#include <chrono>
#include <functional>
#include <optional>

#include "simulated_controller.h"

namespace wiremon {

class SimulatedRun {
 public:
  // Takes the options above out of `argv`, leaving the rest for the toolkit. False, with a line
  // on standard error, on an option it cannot read.
  bool Parse(int& argc, char** argv);

  // Sets `board` up as the options say; in a measured run `end` is called once, from a request,
  // when the time is over.
  void Apply(SimulatedController& board, std::function<void()> end);

  // Prints the count of a measured run; nothing otherwise.
  void Report() const;

 private:
  using Clock = std::chrono::steady_clock;
  std::chrono::microseconds transfer_time_{0};
  bool stuck_ = false;
  std::optional<std::chrono::duration<double>> seconds_;
  long requests_ = 0;
  std::optional<Clock::time_point> first_, last_;
  std::optional<Clock::time_point> last_tick_;
  std::optional<Clock::duration> shortest_gap_;
  long gaps_ = 0, short_gaps_ = 0;  // between tick starts; short: under the timer minimum
};

}  // namespace wiremon
