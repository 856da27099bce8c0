#pragma once
// The system's clock as local time.

#include "reading_log.h"

namespace wiremon {

// Now, in the system's time zone, with its current offset from UTC.
LocalTime LocalNow();

}  // namespace wiremon
