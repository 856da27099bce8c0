/*
 * Turns a memory image into assembler source that lays a table of code blocks under a public
 * label. write_a51 writes the comment header and the segment directives, then a block for each
 * segment that for_each_segment reports: a comment, a line with the five header bytes and the data
 * lines. An end marker closes the table. The label comes from the settings or, without one there,
 * from the output name through default_symbol.
 */
#include "a51_format.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace imgpack {

namespace {

constexpr std::uint8_t kBlockType = 0xA5;
constexpr std::uint8_t kEndOfBlocks = 0x5A;
constexpr std::uint32_t kValuesPerLine = 16;
constexpr const char* kRule =
    ";;--------------------------------------------------------------------------------------\r\n";
constexpr const char* kNoSource = "(none)";

constexpr char kHexDigits[] = "0123456789abcdef";

// Lower-case hex with exactly `digits` digits; values here never need more.
void put_hex(std::string& out, unsigned value, int digits) {
  // Goes from the top digit down and so keeps leading zeros: 0x1F with 4 digits is shifted by 12,
  // 8, 4 and 0 and gives 001f.
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out.push_back(kHexDigits[(value >> shift) & 0xF]);
}

// A "db" value: three digits, the first always 0, and "H".
constexpr std::size_t kDbValueWidth = 4;
// Filled at compile time and indexed by the byte: 0xA5 gives 0a5H. Without the leading 0 the
// assembler would take a value such as a5H for a name.
constexpr auto kDbValues = [] {
  std::array<std::array<char, kDbValueWidth>, 256> table{};
  for (unsigned v = 0; v < 256; ++v) table[v] = {'0', kHexDigits[v >> 4], kHexDigits[v & 0xF], 'H'};
  return table;
}();

void put_db_value(std::string& out, std::uint8_t value) {
  out.append(kDbValues[value].data(), kDbValueWidth);
}

// "\t\tdb\t" and the values separated by ",", then the line end.
void put_db_line(std::string& out, const std::uint8_t* values, std::size_t count) {
  constexpr std::string_view kPrefix = "\t\tdb\t";
  // Holds the prefix, kValuesPerLine values with a comma each, and CR LF. A count above
  // kValuesPerLine would write past its end.
  char line[kPrefix.size() + kValuesPerLine * (kDbValueWidth + 1) + 2];
  std::memcpy(line, kPrefix.data(), kPrefix.size());
  std::size_t n = kPrefix.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) line[n++] = ',';
    std::memcpy(line + n, kDbValues[values[i]].data(), kDbValueWidth);
    n += kDbValueWidth;
  }
  line[n++] = '\r';
  line[n++] = '\n';
  out.append(line, n);
}

constexpr std::size_t kMaxIdentifierLength = 255;

bool is_ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A name in a comment line: a control character (a line feed above all) would end the comment or
// the line early.
std::string comment_text(std::string name) {
  for (char& c : name) {
    // The cast keeps bytes from 0x80 up unchanged where char is signed and they would compare as
    // negative.
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  return name;
}

}  // namespace

bool is_assembler_identifier(std::string_view text) {
  return !text.empty() && text.size() <= kMaxIdentifierLength && !is_digit(text[0]) &&
         std::all_of(text.begin(), text.end(), [](char c) { return is_ident_char(c) || c == '?'; });
}

std::string default_symbol(const std::string& output_name) {
  const std::size_t slash = output_name.find_last_of("/\\");
  std::string name = output_name.substr(slash == std::string::npos ? 0 : slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  for (char& c : name) {
    if (!is_ident_char(c)) c = '_';
  }
  if (name.empty() || is_digit(name[0])) name.insert(0, "_");
  // Cut after the underscore is inserted, so that it counts towards the limit.
  if (name.size() > kMaxIdentifierLength) name.resize(kMaxIdentifierLength);
  return name;
}

void write_a51(std::string& out, const A51Settings& settings, const MemoryImage& image,
               RunCounters& counters) {
  const std::string& output_name = settings.output_name;
  const std::string symbol = settings.symbol ? *settings.symbol : default_symbol(output_name);
  const DateTimeText& when = settings.when;

  out += kRule;
  out += ";; File:\t" + comment_text(output_name) + "\r\n";
  out += ";; Source:\t" + comment_text(settings.source_name.value_or(kNoSource)) + "\r\n";
  out += ";; Date:\t" + when.date + " at " + when.time + "\r\n";
  out += kRule;
  out += symbol + "_seg\tsegment\tcode\r\n";
  out += "\t\trseg\t" + symbol + "_seg\r\n";
  out += "public\t\t" + symbol + "\r\n";
  out += symbol + ":\r\n";

  for_each_segment(image, [&](std::uint32_t start, std::uint32_t length) {
    out += "\t\t; Type = ";
    put_hex(out, kBlockType, 2);
    out += "H, Start = ";
    put_hex(out, start, 4);
    out += "H, Length = ";
    put_hex(out, length, 4);
    out += "H\r\n";

    const std::uint8_t header[] = {
        kBlockType, static_cast<std::uint8_t>(start >> 8), static_cast<std::uint8_t>(start),
        static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    put_db_line(out, header, sizeof header);
    for (std::uint32_t line = 0; line < length; line += kValuesPerLine) {
      // The last line takes what is left: a length of 20 gives lines of 16 and 4 values.
      put_db_line(out, &image.data[start + line], std::min(kValuesPerLine, length - line));
    }
    out += "\r\n";
    // The 5 header bytes count as written but not as code.
    counters.bytes_written += static_cast<std::int32_t>(5 + length);
    counters.code_bytes += static_cast<std::int32_t>(length);
  });

  // Written even when the image has no segments, so a reader of the table finds its end.
  out += "\t\tdb\t";
  put_db_value(out, kEndOfBlocks);
  out += "\t\t;End of blocks\r\n";
  counters.bytes_written += 1;
  out += "\t\tend\r\n";
}

}  // namespace imgpack
