// Reads an output back and compares it with the image it was written from, for the fuzz targets.
// Written from the formats' descriptions, not from the writers, so that it can disagree with them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "memory_image.h"
#include "options.h"

using namespace imgpack;

// A description of the first property that out breaks, or nothing: BIX is exactly the image's data;
// IIC and A51 hold exactly its present bytes, in the layout of their formats, A51 in lines that end
// in CR LF and a public symbol that assembles; the counters count what the output holds. out must
// be what write_output made from image with options, successfully, and counters its counts.
std::optional<std::string> check_output(const ConversionOptions& options, const MemoryImage& image,
                                        std::string_view out, const RunCounters& counters);
