// The firmware image converter as a library, imgpack's and wiremon's: a firmware image (Intel
// HEX, raw BIX or boot-EEPROM IIC) read into runs of bytes and what its header said, or the
// failure with its where line; and the three output forms written from such an image, each with
// its own settings. Everything works on the caller's data: nothing here prints, exits or keeps
// state between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "korvo_board.h"

namespace imgpack {

enum class InputKind { HEX, BIX, IIC };

// Why reading or writing stopped.
struct Failure {
  // Reported as "Error: " + message + line end. A message may begin with a blank of its own.
  std::string message;
  // Where the source breaks a rule, for the line that follows the message: the place ("6" for
  // line 6 of a text, "offset 0x0007" for a byte of a binary file) and what is wrong there in a
  // few words. An empty place means the failure concerns no place in the source: no where line.
  std::string place;
  std::string detail;
  // The where line of a failure about no place in the source, without its line end: the switch
  // or the file concerned and what is wrong ("out/fw.bix: No such file or directory").
  std::string where = {};
};

// The text that reports failure for the source named source_name: the message line and, when
// the failure has a place, the where line "<source_name>: <place>: <detail>", else its own where
// line if any, each ending in a line end. Both programs print failures through it, so they say the
// same.
std::string failure_text(const Failure& failure, const std::string& source_name);

// The messages of a source file that cannot be opened (its where line "<file>: <the system's
// reason>") or read.
inline constexpr const char* kCannotOpenInput = "Unable to open input file.";
inline constexpr const char* kCannotReadInput = "Unable to read input file.";

// One of the six accepted PROM types, the first byte of an IIC image; the table is the one home of
// these facts.
struct PromType {
  std::uint8_t first_byte;
  std::size_t header_length;      // 7, 8 or 9
  std::uint16_t release_address;  // the CPU control register the bootload block writes:
                                  // 0x7F92, or 0xE600 for 0xC2
};
// nullptr for a byte that is not one of the six types.
const PromType* find_prom_type(std::uint8_t first_byte);
// Bit 1 of the PROM type marks an image kind that carries code.
inline bool carries_code(std::uint8_t first_byte) { return (first_byte & 0x02) != 0; }

// What a HEX source held besides its data.
struct HexSummary {
  unsigned types_seen = 0;  // bit t set when a record of type t (00 to 05) was read
  bool end_record = false;  // reading stopped at an end record, not at the end of the source
  std::optional<std::uint32_t> segment_start;  // of the last type 03 record: CS high, IP low
  std::optional<std::uint32_t> linear_start;   // of the last type 05 record: EIP
};

// What an IIC source's header and layout held.
struct IicHeader {
  std::uint8_t first_byte = 0;
  std::uint16_t vendor_id = 0, product_id = 0, device_id = 0;
  std::optional<std::uint8_t> config0;   // present for the 8- and 9-byte headers
  std::optional<std::uint8_t> reserved;  // present for the 9-byte headers
  bool bootload = false;                 // the image ended with the bootload block
  std::uint16_t release_address = 0;     // the bootload block's address, when there is one
  std::size_t records = 0;               // load records read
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

// Consecutive addresses that the source supplied.
struct Run {
  std::uint32_t address = 0;
  std::vector<std::uint8_t> bytes;  // never empty
};

// A firmware image as read: the bytes the source supplied, as runs of consecutive addresses in
// ascending order, each as long as it goes (two runs never touch), all below size; and what the
// source's form told beside them.
struct Image {
  std::uint32_t size = 0x10000;  // the memory it was read into: addresses 0 to size - 1
  InputKind form = InputKind::HEX;
  std::vector<Run> runs;
  HexSummary hex;  // of a HEX source
  IicHeader iic;   // of an IIC source
};

struct ReadSettings {
  // The form as the user named it. Otherwise the content tells: HEX when the source starts with
  // ':' after a UTF-8 byte-order mark and any CR, LF, blanks and tabs, within its first 64 KiB
  // and one byte; IIC when its first byte is a PROM type and its layout holds to its end (a
  // record past size makes it IIC all the same, and fails with the too-big message); BIX
  // otherwise, an empty source too.
  std::optional<InputKind> form;
  // The memory's size, 0 to 0x10000: a byte the source puts at size or above is refused.
  std::uint32_t size = 0x10000;
  // A BIX source longer than size is refused (with its offset) instead of read to size only.
  bool whole_bix = false;
};

// Reads the image that `bytes` hold, or the file `path` (its failures to open or read with the
// where line "<path>: <the system's reason>"). A failure about a place in the source has its
// place and detail: failure_text makes its where line with the source's name.
std::variant<Image, Failure> read_image(std::string_view bytes, const ReadSettings& settings);
std::variant<Image, Failure> read_image_file(const std::string& path, const ReadSettings& settings);

// The warning lines, each with its line end, about an image that was read from the source
// source_name: a HEX source without an end record may have been cut short. Empty when there is
// nothing to say.
std::string warning_text(const Image& image, const std::string& source_name);

// What an image holds, as plain text with one item a line, each "name: value":
//   form: HEX | BIX | IIC
//   HEX: "record types:" the types read, two digits each, or "none"; "end record: yes|no";
//        "start address:" as CS:IP (type 03) and as EIP (type 05), or "none"
//   IIC: "PROM type:", "vendor ID:", "product ID:", "device ID:" in hex; "Config0:" in hex or
//        "none" (7-byte headers); "records:" their number; "record lengths:" in order, in decimal,
//        a run of equal ones as "1023 x3", or "none"; "bootload block: yes|no"; with the block,
//        "bootload write: 0x00 at" its address; "0xFF padding: N bytes"; "file length: N bytes"
//   then "run: 0xFIRST-0xLAST N bytes" for each run, and "total: N bytes in M runs" ("byte" and
//   "run" when N or M is 1).
std::string describe_image(const Image& image);

// An output form's bytes and what they count: bytes_written the bytes of the image's content
// (BIX: all of it), code_bytes the image's bytes among them.
struct Output {
  std::string bytes;
  std::int32_t bytes_written = 0;
  std::int32_t code_bytes = 0;
};

// BIX: the whole memory of image.size bytes, byte i holding address i, 0xAA where the image has
// none; no header or trailer.
Output write_bix(const Image& image);

// The identification header of a boot-EEPROM image, by default the board's. first_byte is its PROM
// type, which tells the header's length: 7 bytes (no Config0, no reserved byte), 8 (no reserved
// byte) or 9.
struct IicSettings {
  std::uint8_t first_byte = 0xB2;
  std::uint16_t vendor_id = korvo::kUsbVendorId;
  std::uint16_t product_id = korvo::kUsbProductId;
  std::uint16_t device_id = 0x0000;
  std::uint8_t config0 = 0x04;
  std::uint8_t reserved = 0x00;
  bool bootload = false;  // after the load records, the block that releases the CPU from reset
};
// IIC: the header, a load record (4 + length bytes, length 1 to 1023) for each block of the
// image's runs cut at 1023 bytes, and with settings.bootload and at least one record the bootload
// block. Fails for a first_byte that is no PROM type. bytes_written counts the load records only.
std::variant<Output, Failure> write_iic(const Image& image, const IicSettings& settings);

// The local date and time as the user's locale writes them in short form, for the A51 header.
struct DateTimeText {
  std::string date;
  std::string time;
};
struct A51Settings {
  std::string output_name;                 // named in the header; the default symbol's source
  std::optional<std::string> source_name;  // named in the header, "(none)" without
  std::optional<std::string> symbol;       // an assembler identifier (is_assembler_identifier)
  DateTimeText when;
};
// A51: assembler source, every line ending in CR LF: a relocatable code segment whose public
// symbol (settings.symbol, or default_symbol of the output's name) labels a block table (per
// block of at most 1023 bytes: 0xA5, start high, start low, length high, length low, the bytes;
// then 0x5A). bytes_written counts the bytes the table defines.
Output write_a51(const Image& image, const A51Settings& settings);

// What an A51 symbol may be: letters, digits, "_" and "?", not starting with a digit, 1 to 255
// characters.
bool is_assembler_identifier(std::string_view text);
// The symbol used when none is given: the output file's name without directory and extension,
// made into an assembler identifier (letters, digits and "_", never starting with a digit, cut to
// 255 characters).
std::string default_symbol(const std::string& output_name);

}  // namespace imgpack
