/*
 * Turns the outcome of the last open and a tick's answers into one short text. Both public
 * functions reduce their readings to a single flag and share StatusText, so both kinds of tick are
 * worded alike.
 */
#include "status_line.h"

#include <algorithm>

#include "device_choice.h"

namespace wiremon {

namespace {

// `answered`: a read of the tick was answered.
std::string StatusText(const std::optional<OpenedDevice>& last_open, bool answered) {
  if (!last_open) return "";
  switch (last_open->result) {
    case OpenResult::kOpened: break;
    case OpenResult::kAbsent: return "no board";
    case OpenResult::kRefused: return "access refused";
    case OpenResult::kBusy: return "board busy";
  }
  // Only kOpened gets here, so a failed open never names a board.
  const std::string name = BoardName(last_open->board);
  return answered ? "polling " + name : name + " not answering";
}

}  // namespace

std::string StatusLineText(const std::optional<OpenedDevice>& last_open,
                           const TickReadings& readings) {
  // One answered read is enough, however many others went unanswered.
  return StatusText(last_open, std::any_of(readings.answered.begin(), readings.answered.end(),
                                           [](bool a) { return a; }));
}

std::string WatchStatusLineText(const std::optional<OpenedDevice>& last_open,
                                const WatchReadings& readings) {
  return StatusText(last_open, AnyAnswered(readings));
}

}  // namespace wiremon
