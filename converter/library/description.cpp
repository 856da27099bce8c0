/*
 * Renders a loaded image as plain text, one fact per line. describe_image names the form, adds the
 * lines that only HEX or IIC input has, then lists the runs of bytes while summing their lengths
 * for the closing total.
 */
#include <cstdio>

#include "imgpack.h"

namespace imgpack {

namespace {

// Indexed by the numeric value of image.form, so the order here must match that of InputKind.
constexpr const char* kFormNames[] = {"HEX", "BIX", "IIC"};

std::string hex_value(unsigned value, int digits) {
  char text[16];
  // The digit count is a minimum width: shorter values are padded with zeros, longer ones are not
  // cut.
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

std::string hex_lines(const HexSummary& hex) {
  std::string types;
  // Bit t of types_seen stands for record type t, so bits 0, 1 and 4 give 00 01 04.
  for (unsigned t = 0; t < 32; ++t) {
    if ((hex.types_seen >> t & 1) == 0) continue;
    char pair[4];
    std::snprintf(pair, sizeof pair, " %02X", t);
    types += pair;
  }
  std::string text = "record types:" + (types.empty() ? std::string(" none") : types) + "\n";
  text += std::string("end record: ") + (hex.end_record ? "yes" : "no") + "\n";
  if (hex.segment_start) {
    char line[64];
    // The high half is CS and the low half IP: 0x12345678 prints as 1234:5678.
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
  text += "records: " + std::to_string(iic.records) + "\n";
  std::string lengths;
  std::size_t listed = 0;
  for (const IicHeader::LengthRun& run : iic.record_lengths) {
    // Equal neighbours share one entry: records of 1023, 1023 and 5 bytes give 1023 x2, 5.
    lengths += (lengths.empty() ? " " : ", ") + std::to_string(run.length);
    if (run.count > 1) lengths += " x" + std::to_string(run.count);
    listed += run.count;
  }
  // The list of runs is capped while records goes on counting, so the difference is what went
  // unlisted: 300 records with 256 listed end in "and 44 more".
  if (listed < iic.records) lengths += ", and " + std::to_string(iic.records - listed) + " more";
  text += "record lengths:" + (lengths.empty() ? std::string(" none") : lengths) + "\n";
  text += std::string("bootload block: ") + (iic.bootload ? "yes" : "no") + "\n";
  if (iic.bootload) {
    text += "bootload write: 0x00 at " + hex_value(iic.release_address, 4) + "\n";
  }
  text += "0xFF padding: " + std::to_string(iic.padding) + " bytes\n";
  text += "file length: " + std::to_string(iic.file_length) + " bytes\n";
  return text;
}

}  // namespace

std::string describe_image(const Image& image) {
  std::string text = std::string("form: ") + kFormNames[static_cast<int>(image.form)] + "\n";
  if (image.form == InputKind::HEX) text += hex_lines(image.hex);
  if (image.form == InputKind::IIC) text += iic_lines(image.iic);

  std::size_t total = 0;
  for (const Run& run : image.runs) {
    const auto length = static_cast<unsigned>(run.bytes.size());
    char line[64];
    // The end address is inclusive: 16 bytes at 0x0100 print as 0x0100-0x010F.
    std::snprintf(line, sizeof line, "run: 0x%04X-0x%04X %u %s\n", run.address,
                  run.address + length - 1, length, length == 1 ? "byte" : "bytes");
    text += line;
    total += length;
  }
  const std::size_t runs = image.runs.size();
  char line[64];
  std::snprintf(line, sizeof line, "total: %zu %s in %zu %s\n", total,
                total == 1 ? "byte" : "bytes", runs, runs == 1 ? "run" : "runs");
  return text + line;
}

}  // namespace imgpack
