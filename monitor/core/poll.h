#pragma once
// One poll of the controller: the polled addresses, the text of a grid cell, and the temperature
// shown beside the grid. Free of any toolkit; the window supplies a PollView.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "controller_reader.h"

namespace wiremon {

inline constexpr std::uint16_t kFirstPolledAddress = 0x0119;
inline constexpr int kPolledBytes = 40;  // the last one is read but has no grid row
inline constexpr int kGridRows = 39;     // the form's StringGrid1 rows (checked in poll.cpp)
// The temperature bytes: low at kFirstPolledAddress, high right after it.
inline constexpr std::uint16_t kTemperatureLowAddress = kFirstPolledAddress;
inline constexpr std::uint16_t kTemperatureHighAddress = kFirstPolledAddress + 1;
// The polled bytes, then the two temperature bytes again.
inline constexpr int kReadsPerTick = kPolledBytes + 2;

// The interval of the form's timer, Timer1.
inline constexpr unsigned kFormTimerIntervalMs = 1;
// Windows raises a window timer's interval below this to this (USER_TIMER_MINIMUM).
inline constexpr unsigned kMinimumTimerIntervalMs = 10;

// The interval at which a front end runs its timer for a form interval of `form_interval_ms`:
// raised to kMinimumTimerIntervalMs as Windows does, so that every toolkit and Wine poll at the
// pace the form has on Windows.
constexpr unsigned PollIntervalMs(unsigned form_interval_ms) {
  return std::max(form_interval_ms, kMinimumTimerIntervalMs);
}

// What one tick read, in the order of its reads: the kPolledBytes bytes from kFirstPolledAddress
// up, then the temperature's low and high byte. A read that was not answered shows kNoDeviceByte
// and has `answered` false.
struct TickReadings {
  std::array<std::uint8_t, kReadsPerTick> bytes{};
  std::array<bool, kReadsPerTick> answered{};
};

// What a poll writes to. Texts are UTF-8 and only valid during the call.
class PollView {
 public:
  virtual void SetCellText(int row, std::string_view text) = 0;
  virtual void SetEditText(std::string_view text) = 0;

 protected:
  ~PollView() = default;
};

// A poll that shows nothing, for the polls made without a window.
class NoView final : public PollView {
 public:
  void SetCellText(int, std::string_view) override {}
  void SetEditText(std::string_view) override {}
};

// Two upper-case hexadecimal digits.
std::string CellText(std::uint8_t byte);

// Four upper-case hexadecimal digits: "0119".
std::string AddressText(std::uint16_t address);

// The sensor's 12-bit sign-and-magnitude count in sixteenths of a degree: bits 0-2 of `high` and
// all of `low` are the magnitude, any higher bit of `high` makes it negative.
double DecodeTemperature(std::uint8_t low, std::uint8_t high);

// Shortest fixed-point text of `value` (up to 15 significant digits), "-" in front of negatives,
// no grouping, no trailing zeros, `decimal_separator` between integer and fraction. Meant for the
// values DecodeTemperature yields, none of which needs an exponent.
std::string FormatTemperature(double value, std::string_view decimal_separator);

// The temperature that the tick's last two reads give.
double TickTemperature(const TickReadings& readings);

// True when every read of the tick was answered.
bool AllAnswered(const TickReadings& readings);

// One tick: starts a tick of `reader`, reads the kPolledBytes addresses from kFirstPolledAddress
// up, setting each grid row's cell right after its read, then reads the two temperature bytes
// again and sets the edit text: 42 reads. Waits for each read; returns what it read.
TickReadings Poll(ControllerReader& reader, PollView& view, std::string_view decimal_separator);

// The same tick in steps that never wait on the device, for a window whose thread must stay
// free: each read is started when the one before has ended, and the caller, woken by the driver's
// events (HostDriver::Events) or by ReadDeadline, calls Continue in between.
class TickRun {
 public:
  using SteadyClock = std::chrono::steady_clock::time_point (*)();

  // Both are borrowed and must outlive the run. `steady_clock` sets the reads' deadlines.
  TickRun(ControllerReader& reader, PollView& view,
          SteadyClock steady_clock = &std::chrono::steady_clock::now)
      : reader_(reader), view_(view), steady_clock_(steady_clock) {}

  // Starts a tick (none may be running) and goes as far as it goes without waiting. True when
  // the tick has ended within the call.
  bool Start(std::string_view decimal_separator);
  // Takes in the end of the running read, if it has ended, and goes on as far as the tick goes
  // without waiting. True when the tick has ended within the call.
  bool Continue();
  // Ends the running tick at once, cancelling the read in flight; it shows and yields no more.
  void Cancel();

  bool Running() const { return next_read_ >= 0; }
  // What the tick read: once Start or Continue returned true, the whole tick's readings.
  const TickReadings& Readings() const { return readings_; }
  // By when the running read ends at the latest, its timeout included: a caller with no event
  // from the driver by then calls Continue.
  std::chrono::steady_clock::time_point ReadDeadline() const { return read_deadline_; }

 private:
  bool Advance();
  std::chrono::steady_clock::time_point ReadDeadlineFromNow() const;

  ControllerReader& reader_;
  PollView& view_;
  SteadyClock steady_clock_;
  std::string separator_;
  int next_read_ = -1;  // the read in flight, in TickReadings order; -1 while no tick runs
  TickReadings readings_;
  std::chrono::steady_clock::time_point read_deadline_;
};

}  // namespace wiremon
