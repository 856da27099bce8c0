/*
 * Reads a run of controller bytes, shows the first of them as hex cells and adds a temperature
 * decoded from two further reads. Poll sets the order: each cell right after its read, the
 * temperature text last. The other functions only convert values and keep no state.
 */
#include "poll.h"

#include <array>
#include <charconv>

namespace wiremon {

std::string CellText(std::uint8_t byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

std::string AddressText(std::uint16_t address) {
  return CellText(static_cast<std::uint8_t>(address >> 8)) +
         CellText(static_cast<std::uint8_t>(address & 0xFF));
}

// The low eleven bits count sixteenths: 0x91 and 0x01 give 145 + 256 = 401, so 25.0625.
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
  // A whole number such as 25 is printed without a point, so there may be nothing to replace.
  if (const auto point = text.find('.'); point != std::string::npos) {
    text.replace(point, 1, decimal_separator);
  }
  return text;
}

PollResult Poll(const ControllerReader& reader, PollView& view, std::string_view decimal_separator) {
  PollResult result;
  const auto read = [&](std::uint16_t address) {
    const std::optional<std::uint8_t> byte = reader.TryReadControllerByte(address);
    // A read without an answer does not end the poll: the placeholder byte stands in, for the
    // temperature too, and all_answered stays false for the whole result.
    if (!byte) result.all_answered = false;
    return byte.value_or(kNoDeviceByte);
  };
  for (int row = 0; row < kPolledBytes; ++row) {
    const std::uint8_t byte = read(static_cast<std::uint16_t>(kFirstPolledAddress + row));
    result.bytes[row] = byte;
    if (row < kGridRows) view.SetCellText(row, CellText(byte));
  }
  const std::uint8_t low = read(kTemperatureLowAddress);
  const std::uint8_t high = read(kTemperatureHighAddress);
  result.temperature = DecodeTemperature(low, high);
  view.SetEditText(FormatTemperature(result.temperature, decimal_separator));
  return result;
}

}  // namespace wiremon
