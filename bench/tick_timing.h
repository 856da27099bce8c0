#pragma once
// What the monitor's tick benchmarks share: a driver that answers every read from the simulated
// board at once, and the clock around a number of ticks. Header only: each benchmark is one
// program.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "host_driver.h"
#include "poll.h"
#include "simulated_board.h"

namespace wiremon::bench {

// The simulated board as a driver that answers every request at once.
class MemoryDriver final : public ImmediateDriver {
 public:
  std::array<std::uint8_t, kBoardMemorySize> memory{};
  OpenResult Open(const std::string&) override { return OpenResult::kOpened; }
  RequestResult Answer(const VendorRequestRecord& record, OutputBuffer& output) override {
    const bool served = SimulatedBoard{memory}.Serve(record.request, record.value,
                                                     BoardAccess::kRead, {output.data(), 1});
    return served ? RequestResult::kDone : RequestResult::kFailed;
  }
  void Close() override {}

  // Gives every polled byte a new value, different for each tick.
  void Vary(int tick) {
    for (int row = 0; row < kPolledBytes; ++row) {
      memory[kFirstPolledAddress + row] = static_cast<std::uint8_t>(tick + row);
    }
  }
};

// Mean wall time of one `tick(i)`, after a tenth as many warm-up ticks.
template <typename Tick>
double MicrosecondsPerTick(int ticks, Tick tick) {
  for (int i = 0; i < ticks / 10; ++i) tick(i);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < ticks; ++i) tick(i);
  const std::chrono::duration<double, std::micro> elapsed =
      std::chrono::steady_clock::now() - start;
  return elapsed.count() / ticks;
}

}  // namespace wiremon::bench
