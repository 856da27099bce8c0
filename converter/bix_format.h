// BIX: a raw memory image, byte i holding address i, with no header or trailer.
#pragma once

#include <string>
#include <string_view>

#include "memory_image.h"
#include "run_counters.h"

// Stores the first image.size() bytes of file from address 0 on and marks them present, whatever
// their value; a longer file is cut without a message, a shorter one leaves the rest absent.
void load_bix(std::string_view file, MemoryImage& image);

// Appends the whole data array, absent bytes (0xAA) included; bytes_written becomes the image size.
void write_bix(std::string& out, const MemoryImage& image, RunCounters& counters);
