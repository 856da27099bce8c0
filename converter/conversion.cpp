#include "conversion.h"

#include "a51_format.h"
#include "bix_format.h"
#include "hex_format.h"
#include "iic_format.h"
#include "native_names.h"
#include "output_file.h"

namespace {

constexpr const char* kCannotCreateOutput = "Unable to create output file.";
constexpr const char* kCannotWriteOutput = "Unable to write output file.";

}  // namespace

Failure cannot(const char* message, const std::string& file, int error) {
  return Failure{message, {}, {}, file + ": " + file_error_text(error)};
}

std::optional<Failure> load_source(ByteSource& source, InputKind kind, MemoryImage& image,
                                   SourceFacts& facts) {
  switch (kind) {
    case InputKind::BIX: return load_bix(source, image);
    case InputKind::IIC: return load_iic(source, image, facts.iic);
    case InputKind::HEX: return load_hex(source, image, facts.hex);
  }
  return std::nullopt;
}

std::optional<Failure> load_source(ByteSource& source, InputKind kind, MemoryImage& image) {
  SourceFacts facts;
  return load_source(source, kind, image, facts);
}

namespace {

// The form that the first bytes of source tell (see load_by_content), IIC standing for "IIC if
// its layout holds"; nullopt when reading failed.
std::optional<InputKind> form_of_start(ByteSource& source) {
  constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
  bool mark = true;  // the bytes before the one at seen begin a byte-order mark
  for (std::size_t seen = 0; seen < kLongestDetection; ++seen) {
    char c;
    const auto got = source.read(&c, 1);
    if (!got) return std::nullopt;
    if (*got == 0) return InputKind::BIX;
    const auto byte = static_cast<unsigned char>(c);
    if (seen == 0 && find_prom_type(byte) != nullptr) return InputKind::IIC;
    if (mark && seen < sizeof kByteOrderMark && byte == kByteOrderMark[seen]) continue;
    if (mark && seen > 0 && seen < sizeof kByteOrderMark) return InputKind::BIX;  // a broken mark
    mark = false;
    if (byte == ':') return InputKind::HEX;
    if (byte != '\r' && byte != '\n' && byte != ' ' && byte != '\t') return InputKind::BIX;
  }
  return InputKind::BIX;
}

}  // namespace

std::optional<Failure> load_by_content(ReplaySource& replay, MemoryImage& image, SourceFacts& facts,
                                       InputKind& kind) {
  const std::optional<InputKind> start = form_of_start(replay);
  if (!start) return Failure{kCannotReadInput, {}, {}};
  kind = *start;
  replay.rewind();
  auto failure = load_source(replay, kind, image, facts);
  if (kind != InputKind::IIC || !failure || failure->message != kInvalidIic) return failure;
  kind = InputKind::BIX;
  image = MemoryImage(image.size());
  facts = SourceFacts{};
  replay.rewind();
  return load_source(replay, kind, image, facts);
}

std::optional<Failure> load_source(std::string_view bytes, InputKind kind, MemoryImage& image) {
  MemorySource source(bytes);
  if (kind == InputKind::HEX) return load_hex(source, image, 0);
  return load_source(source, kind, image);
}

std::string warning_text(const SourceFacts& facts, InputKind kind, const std::string& source_name) {
  if (kind != InputKind::HEX || facts.hex.end_record) return {};
  return "Warning: " + source_name + " ends without an end record; it may have been cut short.\n";
}

std::optional<Failure> write_output(std::string& out, const ConversionOptions& options,
                                    const MemoryImage& image, RunCounters& counters,
                                    const DateTimeText& when) {
  switch (options.output_kind) {
    case OutputKind::BIX: write_bix(out, image, counters); return std::nullopt;
    case OutputKind::IIC: return write_iic(out, options, image, counters);
    case OutputKind::A51: write_a51(out, options, image, counters, when); return std::nullopt;
  }
  return std::nullopt;
}

ConversionOptions with_source_header(ConversionOptions options, const IicHeader& header) {
  if (!options.given.first_byte) options.first_byte = header.first_byte;
  if (!options.given.vendor_id) options.vendor_id = header.vendor_id;
  if (!options.given.product_id) options.product_id = header.product_id;
  if (!options.given.config0 && header.config0) options.config0 = *header.config0;
  options.device_id = header.device_id;
  if (header.reserved) options.reserved = *header.reserved;
  return options;
}

std::variant<RunCounters, Failure> convert(const ConversionOptions& command_line,
                                           std::string& warnings) {
  ConversionOptions options = command_line;
  MemoryImage image(options.memsize);
  if (options.source_name) {
    FileSource source;
    if (!source.open(*options.source_name)) {
      return cannot(kCannotOpenInput, *options.source_name, source.open_error());
    }
    SourceFacts facts;
    if (auto failure = load_source(source, options.input_kind, image, facts)) return *failure;
    warnings = warning_text(facts, options.input_kind, *options.source_name);
    if (options.input_kind == InputKind::IIC) options = with_source_header(options, facts.iic);
  }

  OutputFile output;
  if (!output.create(*options.output_name)) {
    return cannot(kCannotCreateOutput, *options.output_name, output.error());
  }
  std::string bytes;
  RunCounters counters;
  const DateTimeText when =
      options.output_kind == OutputKind::A51 ? local_date_time() : DateTimeText{};
  if (auto failure = write_output(bytes, options, image, counters, when)) return *failure;
  if (!output.commit(bytes)) {
    return cannot(kCannotWriteOutput, *options.output_name, output.error());
  }
  return counters;
}
