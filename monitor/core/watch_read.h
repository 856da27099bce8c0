#pragma once
// One tick of a watch list: every value read through the memory request in the pieces that
// ReadPlan makes for the driver.

#include <span>
#include <string>

#include "host_driver.h"
#include "watch.h"

namespace wiremon {

// Opens the device at `path`, reads the pieces of `values` in order and closes it. A piece that
// fails leaves its values unanswered; after a piece that timed out, or when the device cannot be
// opened, the rest of the tick is unanswered without a request. Waits for the device.
WatchReadings ReadWatch(HostDriver& driver, const std::string& path,
                        std::span<const WatchedValue> values);

}  // namespace wiremon
