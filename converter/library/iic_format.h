// Boot-EEPROM (IIC) images: identification header, load records, bootload block. The writer
// builds them from a memory image; the reader takes them apart again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "byte_source.h"
#include "failure.h"
#include "imgpack.h"
#include "memory_image.h"

namespace imgpack {

// The failure of an image whose layout is not that of an IIC image.
inline constexpr const char* kInvalidIic = "The input file is not a valid IIC file.";

// Appends the IIC image. Fails, appending nothing, when first_byte is not one of the six PROM
// types. Counters count the load records only (4 + length each), not the header or the bootload
// block.
std::optional<Failure> write_iic(std::string& out, const IicSettings& settings,
                                 const MemoryImage& image, RunCounters& counters);

// Reads an IIC image from source: the header into header, the bytes of the load records into
// image (later records overwrite earlier ones). The file is the header of its PROM type, then,
// for a type that carries code, load records (length 1 to 1023, high byte first; address, high
// byte first; the data), optionally closed by the type's bootload block, after which the file
// ends but for 0xFF bytes: an image read back from an EEPROM is padded so to the EEPROM's size.
// (0xFF where a record would begin starts that padding, as no record can.) Refused, with the
// place as "offset 0x...." of the byte where the fault starts: a header cut short, an unknown
// PROM type, a record that is cut short or whose length is 0 or above 1023, a last-record mark
// on anything but the bootload block, any byte other than 0xFF after the header of a codeless
// type, after the bootload block or in the padding; a record that reaches past the image fails
// with the too-big message. The source is not asked for more than the next record needs, except
// for reading the padding to its end (or seeing that the file ends).
std::optional<Failure> load_iic(ByteSource& source, MemoryImage& image, IicHeader& header);

}  // namespace imgpack
