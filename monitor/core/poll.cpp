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
  TickReadings readings;
  const auto read = [&](int i, std::uint16_t address) {
    const std::optional<std::uint8_t> byte = reader.Read(address);
    readings.answered[i] = byte.has_value();
    readings.bytes[i] = byte.value_or(kNoDeviceByte);
    return readings.bytes[i];
  };
  reader.BeginTick();
  for (int row = 0; row < kPolledBytes; ++row) {
    const std::uint8_t byte = read(row, static_cast<std::uint16_t>(kFirstPolledAddress + row));
    if (row < kGridRows) view.SetCellText(row, CellText(byte));
  }
  const std::uint8_t low = read(kPolledBytes, kTemperatureLowAddress);
  const std::uint8_t high = read(kPolledBytes + 1, kTemperatureHighAddress);
  view.SetEditText(FormatTemperature(DecodeTemperature(low, high), decimal_separator));
  return readings;
}

}  // namespace wiremon
