/*
 * Runs one tick of reads against the controller and turns the bytes into cell and temperature
 * text. TickRun is a state machine around next_read_: Start issues the first read, and Advance
 * stores each ended read, shows it and issues the next until the last one ends the tick. Poll
 * drives the same machine by blocking on the driver between steps, so both ways give the same kind
 * of readings.
 */
#include "poll.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "Unit1_layout.h"

namespace wiremon {

// The form's grid has a row for every polled byte but the last.
static_assert(kGridRows == kStringGrid1Layout.rows, "poll.h and the form's grid disagree");
static_assert(kPolledBytes == kGridRows + 1, "one polled byte more than the grid has rows");

std::string CellText(std::uint8_t byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

std::string AddressText(std::uint16_t address) {
  return CellText(static_cast<std::uint8_t>(address >> 8)) +
         CellText(static_cast<std::uint8_t>(address & 0xFF));
}

// For low 0xA2 and high 0x08 the magnitude is 162 and bit 3 negates it, so the result is -162 / 16
// = -10.125. The sign is applied to an integer, so a zero magnitude with the sign set gives 0 and
// not a negative zero, which would print as "-0".
double DecodeTemperature(std::uint8_t low, std::uint8_t high) {
  const bool negative = (high >> 3) > 0;
  const int magnitude = low + 256 * (high & 0x07);
  const int count = negative ? -magnitude : magnitude;
  return count / 16.0;
}

std::string FormatTemperature(double value, std::string_view decimal_separator) {
  // to_chars ignores the C locale, which the toolkit may have set from the environment.
  std::array<char, 32> buffer;
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                          std::chars_format::general, 15);
  if (error != std::errc{}) return {};  // unreachable: 32 chars hold any %.15g text
  std::string text(buffer.data(), end);
  if (const auto point = text.find('.'); point != std::string::npos) {
    // The separator may be longer than one byte, so the point is replaced and not overwritten in
    // place.
    text.replace(point, 1, decimal_separator);
  }
  return text;
}

double TickTemperature(const TickReadings& readings) {
  return DecodeTemperature(readings.bytes[kPolledBytes], readings.bytes[kPolledBytes + 1]);
}

bool AllAnswered(const TickReadings& readings) {
  return std::all_of(readings.answered.begin(), readings.answered.end(),
                     [](bool answered) { return answered; });
}

TickReadings Poll(ControllerReader& reader, PollView& view, std::string_view decimal_separator) {
  TickRun run(reader, view);
  bool ended = run.Start(decimal_separator);
  while (!ended) {
    reader.Driver().WaitForEvents(run.ReadDeadline());
    // A wake-up need not mean that the read has ended; Continue then returns false and the loop
    // waits again.
    ended = run.Continue();
  }
  return run.Readings();
}

namespace {

std::uint16_t AddressOfRead(int read) {
  if (read < kPolledBytes) return static_cast<std::uint16_t>(kFirstPolledAddress + read);
  return read == kPolledBytes ? kTemperatureLowAddress : kTemperatureHighAddress;
}

}  // namespace

std::chrono::steady_clock::time_point TickRun::ReadDeadlineFromNow() const {
  return ReadDeadlineAfter(steady_clock_());
}

bool TickRun::Start(std::string_view decimal_separator) {
  separator_ = decimal_separator;
  readings_ = {};
  reader_.BeginTick();
  next_read_ = 0;
  read_deadline_ = ReadDeadlineFromNow();
  reader_.StartRead(AddressOfRead(0));
  return Advance();
}

bool TickRun::Continue() { return Running() && Advance(); }

void TickRun::Cancel() {
  if (!Running()) return;
  reader_.CancelRead();
  next_read_ = -1;
}

bool TickRun::Advance() {
  std::optional<std::uint8_t> byte;
  while (reader_.ReadEnded(byte)) {
    const int read = next_read_;
    readings_.answered[read] = byte.has_value();
    readings_.bytes[read] = byte.value_or(kNoDeviceByte);
    // Read 39 fills no cell, and reads 40 and 41 only serve the temperature.
    if (read < kGridRows) view_.SetCellText(read, CellText(readings_.bytes[read]));
    if (read == kReadsPerTick - 1) {
      // Cleared before the view is called, so Running() is already false while the edit text is
      // set.
      next_read_ = -1;
      view_.SetEditText(FormatTemperature(TickTemperature(readings_), separator_));
      return true;
    }
    next_read_ = read + 1;
    read_deadline_ = ReadDeadlineFromNow();
    reader_.StartRead(AddressOfRead(next_read_));
  }
  return false;
}

}  // namespace wiremon
