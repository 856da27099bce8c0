// One conversion run: load the source into a memory image, write the chosen output form.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "byte_source.h"
#include "failure.h"
#include "hex_format.h"
#include "iic_format.h"
#include "local_clock.h"
#include "memory_image.h"
#include "options.h"
#include "run_counters.h"

// What loading a source learnt besides its bytes.
struct SourceFacts {
  HexSummary hex;  // of a HEX source
  IicHeader iic;   // of an IIC source
};

// The failure message about file, with the where line "<file>: <the system's reason>" for the
// system's code error (see file_error_text).
Failure cannot(const char* message, const std::string& file, int error);

// Fills image from a source of the given kind; of an IIC image, the load records' bytes (the
// header is read and checked, the bootload block recognised and not stored).
std::optional<Failure> load_source(ByteSource& source, InputKind kind, MemoryImage& image,
                                   SourceFacts& facts);
std::optional<Failure> load_source(ByteSource& source, InputKind kind, MemoryImage& image);

// Loads a source whose form no switch names by the form its content tells, and sets kind to it:
// - HEX when it starts with ':', after a UTF-8 byte-order mark and any CR, LF, blanks and tabs
//   (blank lines), among its first kLongestDetection bytes;
// - IIC when its first byte is a PROM type and its layout holds to its end (load_iic refuses
//   none of it as an invalid IIC file; a record past the image's size makes it IIC all the
//   same, and fails with the too-big message);
// - BIX otherwise, an empty source too.
// source must keep at least kLongestDetection bytes; reading it on after a BIX load goes on
// with the byte after the image (when the image is that long).
std::optional<Failure> load_by_content(ReplaySource& source, MemoryImage& image, SourceFacts& facts,
                                       InputKind& kind);
// One more than the largest memory image, so that a caller may see that a BIX source is longer.
inline constexpr std::size_t kLongestDetection = 0x10001;

// The same from bytes held in memory, read through the smallest buffer the HEX reader takes, so
// that its refills come every few hundred bytes.
std::optional<Failure> load_source(std::string_view bytes, InputKind kind, MemoryImage& image);

// The warning lines, each with its line end, about a source that loaded: a HEX source without
// an end record may have been cut short. Empty when there is nothing to say.
std::string warning_text(const SourceFacts& facts, InputKind kind, const std::string& source_name);

// Appends the output form chosen by options.output_kind; `when` is used by the A51 form only.
std::optional<Failure> write_output(std::string& out, const ConversionOptions& options,
                                    const MemoryImage& image, RunCounters& counters,
                                    const DateTimeText& when);

// The header fields of options that the command line left unset (options.given), taken from an
// IIC source's header: so an IIC image converts to IIC with its own PROM type and IDs unless
// the command line names others. The device ID and the reserved byte, which no switch sets,
// always; Config0 and the reserved byte only where the source's header holds them.
ConversionOptions with_source_header(ConversionOptions options, const IicHeader& header);

// The whole run on files: reads the source (when named), creates the output, writes it, and
// commits it only on success. options must come from parse_options. warnings receives the
// warning_text of the source, also when a later step fails.
std::variant<RunCounters, Failure> convert(const ConversionOptions& options, std::string& warnings);
