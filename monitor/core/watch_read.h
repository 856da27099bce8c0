#pragma once
// One tick of a watch list: every value read through the memory request in the pieces that
// ReadPlan makes for the driver.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "controller_reader.h"
#include "host_driver.h"
#include "watch.h"

namespace wiremon {

// A watch list's tick in steps that never wait on the device, as TickRun reads the fixed range:
// it opens the device through the reader (whose LastOpen then tells what it found), starts each
// piece's request when the one before has ended and closes the device at the end. The caller,
// woken by the driver's events (HostDriver::Events) or by ReadDeadline, calls Continue in between.
// A piece that fails leaves its values unanswered; after a piece that timed out, or when the
// device cannot be opened, the rest of the tick is unanswered without a request.
class WatchRun {
 public:
  using SteadyClock = std::chrono::steady_clock::time_point (*)();

  // The reader and `values` are borrowed and must outlive the run. `steady_clock` sets the
  // pieces' deadlines.
  WatchRun(ControllerReader& reader, std::span<const WatchedValue> values,
           SteadyClock steady_clock = &std::chrono::steady_clock::now);

  // Starts a tick (none may be running) and goes as far as it goes without waiting. True when
  // the tick has ended within the call.
  bool Start();
  // Takes in the end of the running piece, if it has ended, and goes on as far as the tick goes
  // without waiting. True when the tick has ended within the call.
  bool Continue();
  // Ends the running tick at once, cancelling the piece in flight and closing the device; it
  // yields no readings.
  void Cancel();

  bool Running() const { return next_piece_ < plan_.size(); }
  // Once Start or Continue returned true, what the tick read of each value.
  const WatchReadings& Readings() const { return readings_; }
  // By when the running piece ends at the latest, its timeout included.
  std::chrono::steady_clock::time_point ReadDeadline() const { return read_deadline_; }

 private:
  void StartPiece();
  bool Advance();
  bool End();

  ControllerReader& reader_;
  const std::span<const WatchedValue> values_;
  SteadyClock steady_clock_;
  std::vector<ReadPiece> plan_;      // the running or last tick's, for the driver's piece
  std::size_t next_piece_ = 0;       // the piece in flight; plan_.size() while no tick runs
  std::vector<std::uint8_t> bytes_;  // the data stage of the piece in flight
  WatchReadings pieces_;             // what the tick's pieces read so far
  WatchReadings readings_;
  std::chrono::steady_clock::time_point read_deadline_;
};

// The same tick, waiting for the device: for a caller without a window. Opens the device at
// `path`.
WatchReadings ReadWatch(HostDriver& driver, const std::string& path,
                        std::span<const WatchedValue> values);

}  // namespace wiremon
