/*
 * Builds the text shown for a failure, and the failure for a block that does not fit the memory
 * image.
 */
#include "failure.h"

#include <cstdio>

namespace imgpack {

std::string failure_text(const Failure& failure, const std::string& source_name) {
  std::string text = "Error: " + failure.message + "\n";
  // A place with its detail takes precedence over where; with both empty, the error line stands
  // alone.
  if (!failure.place.empty()) {
    text += source_name + ": " + failure.place + ": " + failure.detail + "\n";
  } else if (!failure.where.empty()) {
    text += failure.where + "\n";
  }
  return text;
}

Failure image_too_big(unsigned long long address, unsigned long long length) {
  char message[128];
  std::snprintf(message, sizeof message,
                " Input image too big for output file size.  Addr = 0x%llx, len = 0x%llx.", address,
                length);
  return Failure{message, {}, {}};
}

}  // namespace imgpack
