// Failures that more than one reader reports.
#pragma once

#include "imgpack.h"

namespace imgpack {

// The failure of a loader whose block of length bytes at address reaches past the memory image.
// The caller adds the place.
Failure image_too_big(unsigned long long address, unsigned long long length);

}  // namespace imgpack
