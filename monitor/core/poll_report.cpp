/*
 * Builds the text report of one tick: PollReport walks the grid rows, names each by its caption or
 * else its address, and closes with the temperature line.
 */
#include "poll_report.h"

#include <iterator>

#include "Unit1_layout.h"

namespace wiremon {
namespace {

// The temperature's line is named as the window's caption of its edit names it, without the colon.
constexpr std::string_view kTemperatureName = kEdit1Caption.substr(0, kEdit1Caption.find(':'));
// One column more than the temperature's name, for the space before the value. Line resizes each
// name to this width, so a longer caption would be cut and run into its value.
constexpr std::size_t kNameWidth = kTemperatureName.size() + 1;

std::string Line(std::string_view name, std::string_view value) {
  std::string line(name);
  line.resize(kNameWidth, ' ');
  return line.append(value) + '\n';
}

}  // namespace

std::string_view RowCaption(int row) {
  return row >= 0 && row < static_cast<int>(std::size(kStringGrid1RowCaptions))
             ? kStringGrid1RowCaptions[row]
             : "";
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
