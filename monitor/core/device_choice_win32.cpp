#include "device_choice.h"

namespace wiremon {

// The host driver's device is found by its path, whatever the board's IDs.
std::string DefaultSearchText() { return std::string("at ") + korvo::kDevicePath; }

}  // namespace wiremon
