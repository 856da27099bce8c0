#include "device_choice.h"

namespace wiremon {

// The host driver's device is found by its path, whatever the board's IDs.
std::string DefaultSearchText() { return std::string("at ") + korvo::kDevicePath; }

// Another program holds the device, or the board's driver lets no program in.
std::string AccessHint() {
  return "close any other program that uses it, or bind the board to WinUSB as README.md says";
}

}  // namespace wiremon
