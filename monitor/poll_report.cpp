/*
 * Lays out one tick's readings as plain text, a line per grid row and the temperature last, with
 * "." as separator whatever the locale.
 */
#include "poll_report.h"

#include <array>

namespace wiremon {
namespace {

// As the form's labels name the first grid rows.
constexpr std::array<std::string_view, 9> kRowCaptions = {
    "tempB1", "tempB2", "var0", "var1", "var2", "var3", "var4", "var5", "var6"};
constexpr std::string_view kTemperatureName = "temperatur";
// The longest name plus one space, 11 columns; the resize in Line would cut a longer name.
constexpr std::size_t kNameWidth = kTemperatureName.size() + 1;

std::string Line(std::string_view name, std::string_view value) {
  std::string line(name);
  line.resize(kNameWidth, ' ');
  return line.append(value) + '\n';
}

}  // namespace

// An empty caption, for a row outside the table, makes PollReport print the row's address instead.
std::string_view RowCaption(int row) {
  return row >= 0 && row < static_cast<int>(kRowCaptions.size()) ? kRowCaptions[row] : "";
}

std::string PollReport(const TickReadings& readings) {
  std::string report;
  for (int row = 0; row < kGridRows; ++row) {
    const std::string name =
        RowCaption(row).empty()
            ? AddressText(static_cast<std::uint16_t>(kFirstPolledAddress + row))
            : std::string(RowCaption(row));
    report += Line(name, CellText(readings.bytes[row]));
  }
  return report + Line(kTemperatureName, FormatTemperature(TickTemperature(readings), "."));
}

}  // namespace wiremon
