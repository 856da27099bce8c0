/*
 * Words the default search and the access advice for the platform where boards are found by USB
 * ID.
 */
#include "device_choice.h"

namespace wiremon {

std::string DefaultSearchText() {
  std::string text = "with USB ID ";
  for (std::size_t i = 0; i < std::size(korvo::kKnownUsbIds); ++i) {
    // The last ID is joined with " or ", earlier ones with commas: three IDs read "a, b or c".
    if (i > 0) text += i + 1 == std::size(korvo::kKnownUsbIds) ? " or " : ", ";
    text += UsbIdText(korvo::kKnownUsbIds[i]);
  }
  return text;
}

std::string AccessHint() {
  return "install the korvo-tools package or its udev rule 70-korvo.rules and replug the board";
}

}  // namespace wiremon
