// Intel HEX input.
#pragma once

#include <cstddef>
#include <optional>

#include "byte_source.h"
#include "failure.h"
#include "memory_image.h"

// Bytes of input held at once while reading HEX text.
inline constexpr std::size_t kHexReadBuffer = 64 * 1024;

// Fills image from HEX text pulled from source through a buffer of buffer_size bytes (at least
// 500; a smaller size is raised to that). The text rules: CR LF is one line end, a 0x1A byte ends
// the text, and lines arrive in pieces of at most 499 characters, so the second piece of a longer
// line is an invalid record. Reading stops at the end record (type 01): the source is not asked
// for anything past it. Checksums are not checked. Types 02 and 04 set the base that later
// records add to their address; 03 and 05 carry no memory content; every other type is data.
std::optional<Failure> load_hex(ByteSource& source, MemoryImage& image,
                                std::size_t buffer_size = kHexReadBuffer);
