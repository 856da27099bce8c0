// Boot-EEPROM (IIC) output: identification header, load records, bootload block.
#pragma once

#include <optional>
#include <string>

#include "failure.h"
#include "memory_image.h"
#include "options.h"
#include "run_counters.h"

// Appends the IIC image. Fails, appending nothing, when first_byte is not one of the six PROM types.
// Counters count the load records only (4 + length each), not the header or the bootload block.
std::optional<Failure> write_iic(std::string& out, const ConversionOptions& options,
                                 const MemoryImage& image, RunCounters& counters);
