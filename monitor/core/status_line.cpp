#include "status_line.h"

#include <algorithm>

#include "device_choice.h"

namespace wiremon {

std::string StatusLineText(const std::optional<OpenedDevice>& last_open,
                           const TickReadings& readings) {
  if (!last_open) return "";
  switch (last_open->result) {
    case OpenResult::kOpened: break;
    case OpenResult::kAbsent: return "no board";
    case OpenResult::kRefused: return "access refused";
    case OpenResult::kBusy: return "board busy";
  }
  const std::string name = BoardName(last_open->board);
  const bool answered =
      std::any_of(readings.answered.begin(), readings.answered.end(), [](bool a) { return a; });
  return answered ? "polling " + name : name + " not answering";
}

}  // namespace wiremon
