// BIX: a raw memory image, byte i holding address i, with no header or trailer.
#pragma once

#include <optional>
#include <string>

#include "byte_source.h"
#include "failure.h"
#include "memory_image.h"

namespace imgpack {

// Stores the first image.size() bytes of source from address 0 on and marks them present, whatever
// their value. Reads no further than that: the rest of a longer (or endless) source is left unread
// without a message; a shorter one leaves the rest absent.
std::optional<Failure> load_bix(ByteSource& source, MemoryImage& image);

// Appends the whole data array, absent bytes (0xAA) included; bytes_written becomes the image size.
void write_bix(std::string& out, const MemoryImage& image, RunCounters& counters);

}  // namespace imgpack
