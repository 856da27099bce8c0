/*
 * Renders a loaded source as text. describe_source settles the form first, from the request or
 * else from the first byte, then loads the image and hands it with the collected facts to
 * describe_image. That writes the lines particular to HEX or IIC, then walks the present marks to
 * list the runs and add up the total.
 */
#include "description.h"

#include <cstdio>

#include "iic_format.h"

namespace {

constexpr const char* kCannotOpenInput = "Unable to open input file.";
// Indexed by the numeric value of InputKind, so the order has to follow the enum's.
constexpr const char* kFormNames[] = {"HEX", "BIX", "IIC"};

std::string hex_value(unsigned value, int digits) {
  char text[16];
  // digits is a minimum width: 0xB4 with 4 digits gives "0x00B4", while a wider value is not cut.
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

std::string hex_lines(const HexSummary& hex) {
  std::string types;
  for (unsigned t = 0; t < 32; ++t) {
    // Bit t stands for record type t, so a types_seen of 0x13 prints " 00 01 04".
    if ((hex.types_seen >> t & 1) == 0) continue;
    char pair[4];
    std::snprintf(pair, sizeof pair, " %02X", t);
    types += pair;
  }
  std::string text = "record types:" + (types.empty() ? std::string(" none") : types) + "\n";
  text += std::string("end record: ") + (hex.end_record ? "yes" : "no") + "\n";
  if (hex.segment_start) {
    char line[64];
    // The upper half is CS and the lower half IP: 0x12340010 prints as 1234:0010.
    std::snprintf(line, sizeof line, "start address: %04X:%04X (CS:IP, type 03)\n",
                  *hex.segment_start >> 16, *hex.segment_start & 0xFFFF);
    text += line;
  }
  if (hex.linear_start) {
    text += "start address: " + hex_value(*hex.linear_start, 8) + " (EIP, type 05)\n";
  }
  if (!hex.segment_start && !hex.linear_start) text += "start address: none\n";
  return text;
}

std::string iic_lines(const IicHeader& iic) {
  std::string text = "PROM type: " + hex_value(iic.first_byte, 2) + "\n";
  text += "vendor ID: " + hex_value(iic.vendor_id, 4) + "\n";
  text += "product ID: " + hex_value(iic.product_id, 4) + "\n";
  text += "device ID: " + hex_value(iic.device_id, 4) + "\n";
  text += "Config0: " + (iic.config0 ? hex_value(*iic.config0, 2) : std::string("none")) + "\n";
  text += std::string("bootload block: ") + (iic.bootload ? "yes" : "no") + "\n";
  return text;
}

}  // namespace

std::string describe_image(InputKind kind, const SourceFacts& facts, const MemoryImage& image) {
  std::string text = std::string("form: ") + kFormNames[static_cast<int>(kind)] + "\n";
  if (kind == InputKind::HEX) text += hex_lines(facts.hex);
  if (kind == InputKind::IIC) text += iic_lines(facts.iic);

  std::size_t total = 0, runs = 0;
  std::uint32_t position = 0;
  while (seek_present(image, position)) {
    std::uint32_t end = position;
    while (end < image.size() && image.present[end] != 0) ++end;
    char line[64];
    // end is one past the run: position 0x10 and end 0x20 print as "0x0010-0x001F 16 bytes".
    std::snprintf(line, sizeof line, "run: 0x%04X-0x%04X %u %s\n", position, end - 1,
                  end - position, end - position == 1 ? "byte" : "bytes");
    text += line;
    total += end - position;
    ++runs;
    position = end;
  }
  char line[64];
  std::snprintf(line, sizeof line, "total: %zu %s in %zu %s\n", total,
                total == 1 ? "byte" : "bytes", runs, runs == 1 ? "run" : "runs");
  return text + line;
}

std::variant<std::string, Failure> describe_source(const DescribeRequested& request) {
  FileSource file;
  if (!file.open(request.source_name)) return Failure{kCannotOpenInput, {}, {}};
  PeekingSource source(file);
  InputKind kind = InputKind::HEX;
  if (request.input_kind) {
    kind = *request.input_kind;
  } else {
    std::optional<unsigned char> first;
    // Peeked rather than read, because load_source below needs the same byte again from this
    // source.
    if (!source.peek(first)) return Failure{kCannotReadInput, {}, {}};
    // Without a first byte the form stays HEX. BIX is never chosen here, so a raw image has to be
    // named as such in the request.
    if (first && find_prom_type(*first) != nullptr) kind = InputKind::IIC;
  }
  MemoryImage image(request.memsize);
  SourceFacts facts;
  if (auto failure = load_source(source, kind, image, facts)) return *failure;
  return describe_image(kind, facts, image);
}
