// Intel HEX input.
#pragma once

#include <optional>
#include <string_view>

#include "failure.h"
#include "memory_image.h"

// Fills image from the bytes of a HEX file, read as text: CR LF is one line end, a 0x1A byte ends
// the text, and lines arrive in pieces of at most 499 characters, so the second piece of a longer
// line is an invalid record. Reading stops at the end record (type 01); nothing after it is looked
// at. Checksums are not checked. Types 02 and 04 set the base that later records add to their
// address; 03 and 05 carry no memory content; every other type is data.
std::optional<Failure> load_hex(std::string_view file, MemoryImage& image);
