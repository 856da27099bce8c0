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
#include "memory_image.h"
#include "options.h"
#include "run_counters.h"

// The failure of an image whose layout is not that of an IIC image.
inline constexpr const char* kInvalidIic = "The input file is not a valid IIC file.";

// One of the six accepted PROM types; the table is the one home of these facts.
struct PromType {
  std::uint8_t first_byte;
  std::size_t header_length;      // 7, 8 or 9
  std::uint16_t release_address;  // the CPU control register the bootload block writes:
                                  // 0x7F92, or 0xE600 for 0xC2
};

// nullptr for a byte that is not one of the six types.
const PromType* find_prom_type(std::uint8_t first_byte);

// Appends the IIC image. Fails, appending nothing, when first_byte is not one of the six PROM types.
// Counters count the load records only (4 + length each), not the header or the bootload block.
std::optional<Failure> write_iic(std::string& out, const ConversionOptions& options,
                                 const MemoryImage& image, RunCounters& counters);

struct IicHeader {
  std::uint8_t first_byte = 0;
  std::uint16_t vendor_id = 0, product_id = 0, device_id = 0;
  std::optional<std::uint8_t> config0;   // present for the 8- and 9-byte headers
  std::optional<std::uint8_t> reserved;  // present for the 9-byte headers
  bool bootload = false;                // the image ended with the bootload block
  std::uint16_t release_address = 0;    // the bootload block's address, when there is one
  std::size_t records = 0;              // load records read
  // Their lengths in order, equal neighbours as one run; after kListedLengthRuns runs only
  // records counts.
  struct LengthRun {
    std::uint16_t length;
    std::size_t count;
  };
  std::vector<LengthRun> record_lengths;
  std::size_t padding = 0;      // 0xFF bytes after the image's end
  std::size_t file_length = 0;  // bytes read, padding included
};
inline constexpr std::size_t kListedLengthRuns = 256;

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
