/*
 * Turns one source file into one output file, or into a description. convert starts from an image
 * with only its size set, replaces it with the source when one is named, merges an IIC source's
 * header into the options, and has write_output build the chosen form before committing the bytes.
 * A failing step returns at once, so the order decides which failure is reported: reading,
 * creating the output, building the form, then committing.
 */
#include "conversion.h"

#include "local_clock.h"
#include "native_names.h"
#include "output_file.h"

namespace {

constexpr const char* kCannotCreateOutput = "Unable to create output file.";
constexpr const char* kCannotWriteOutput = "Unable to write output file.";

// The failure message about file, with the where line "<file>: <the system's reason>" for the
// system's code error (see file_error_text).
imgpack::Failure cannot(const char* message, const std::string& file, int error) {
  return imgpack::Failure{message, {}, {}, file + ": " + file_error_text(error)};
}

}  // namespace

ConversionOptions with_source_header(ConversionOptions options, const imgpack::IicHeader& header) {
  // Tests the given flag and not the value, so a switch wins over the header even when it names
  // the default.
  if (!options.given.first_byte) options.first_byte = header.first_byte;
  if (!options.given.vendor_id) options.vendor_id = header.vendor_id;
  if (!options.given.product_id) options.product_id = header.product_id;
  if (!options.given.config0 && header.config0) options.config0 = *header.config0;
  options.device_id = header.device_id;
  if (header.reserved) options.reserved = *header.reserved;
  return options;
}

std::variant<imgpack::Output, imgpack::Failure> write_output(const ConversionOptions& options,
                                                             const imgpack::Image& image,
                                                             const imgpack::DateTimeText& when) {
  switch (options.output_kind) {
    case OutputKind::BIX: return imgpack::write_bix(image);
    case OutputKind::IIC:
      return imgpack::write_iic(image, {.first_byte = options.first_byte,
                                        .vendor_id = options.vendor_id,
                                        .product_id = options.product_id,
                                        .device_id = options.device_id,
                                        .config0 = options.config0,
                                        .reserved = options.reserved,
                                        .bootload = options.bootload});
    case OutputKind::A51:
      // output_name is dereferenced without a check here and in convert, so the caller has to set
      // it.
      return imgpack::write_a51(image, {.output_name = *options.output_name,
                                        .source_name = options.source_name,
                                        .symbol = options.symbol,
                                        .when = when});
  }
  // Reached only when output_kind holds none of the three values above.
  return imgpack::Output{};
}

std::variant<imgpack::Output, imgpack::Failure> convert(const ConversionOptions& command_line,
                                                        std::string& warnings) {
  ConversionOptions options = command_line;
  imgpack::Image image;
  image.size = options.memsize;
  if (options.source_name) {
    auto read = imgpack::read_image_file(*options.source_name,
                                         {.form = options.input_kind, .size = options.memsize});
    if (auto* failure = std::get_if<imgpack::Failure>(&read)) return std::move(*failure);
    image = std::move(std::get<imgpack::Image>(read));
    // Not assigned when no source is named or reading it failed; the caller's string then keeps
    // what it held.
    warnings = imgpack::warning_text(image, *options.source_name);
    // Has to happen before write_output, which takes the header fields from options and never
    // looks at image.iic.
    if (options.input_kind == InputKind::IIC) options = with_source_header(options, image.iic);
  }

  // Created ahead of building the form, so a path that can't be created is reported before any
  // failure of the form itself.
  OutputFile output;
  if (!output.create(*options.output_name)) {
    return cannot(kCannotCreateOutput, *options.output_name, output.error());
  }
  const imgpack::DateTimeText when =
      options.output_kind == OutputKind::A51 ? local_date_time() : imgpack::DateTimeText{};
  auto written = write_output(options, image, when);
  if (const auto* failure = std::get_if<imgpack::Failure>(&written)) return *failure;
  if (!output.commit(std::get<imgpack::Output>(written).bytes)) {
    return cannot(kCannotWriteOutput, *options.output_name, output.error());
  }
  return written;
}

std::variant<std::string, imgpack::Failure> describe_source(const DescribeRequested& request) {
  auto read = imgpack::read_image_file(request.source_name,
                                       {.form = request.input_kind, .size = request.memsize});
  if (auto* failure = std::get_if<imgpack::Failure>(&read)) return std::move(*failure);
  return imgpack::describe_image(std::get<imgpack::Image>(read));
}
