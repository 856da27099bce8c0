#pragma once
// The window's status line: which board the ticks read, or why they read none. Free of any
// toolkit; the front ends show the text.

#include <optional>
#include <string>
#include <string_view>

#include "controller_reader.h"
#include "poll.h"
#include "watch.h"

namespace wiremon {

// While --load runs, before the first tick.
inline constexpr std::string_view kLoadingStatus = "loading";

// After a tick: "polling " and the board as --list names it when a read of the tick was
// answered; the board and "not answering" when it was opened but answered none; "no board",
// "access refused" or "board busy" when it could not be opened; "" before any open.
std::string StatusLineText(const std::optional<OpenedDevice>& last_open,
                           const TickReadings& readings);
// The same after a tick of a watch list.
std::string WatchStatusLineText(const std::optional<OpenedDevice>& last_open,
                                const WatchReadings& readings);

}  // namespace wiremon
