#pragma once
// What `wiremon --print` prints of one poll: the grid rows by their captions, and the temperature.

#include <string>
#include <string_view>

#include "poll.h"

namespace wiremon {

// The caption that the form puts beside grid row `row` ("tempB1", "var0", ...), or "" for a row
// without one.
std::string_view RowCaption(int row);

// One line per grid row, "CAPTION BYTE" with the caption padded to a column (the row's address,
// four hex digits, where the form has no caption), then "temperatur VALUE" with a decimal point
// whatever the locale. Lines end in "\n".
std::string PollReport(const TickReadings& readings);

}  // namespace wiremon
