// Command line of imgpack: the settings of one run and the parser that fills them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korvo_board.h"

enum class InputKind { HEX, BIX };

// The value indexes output_extension().
enum class OutputKind { BIX = 0, IIC = 1, A51 = 2 };

// first_byte, vendor_id, product_id and config0 fill the boot-EEPROM identification header (see
// write_iic).
struct ConversionOptions {
  std::optional<std::string> source_name;
  std::optional<std::string> output_name;
  InputKind input_kind = InputKind::HEX;
  OutputKind output_kind = OutputKind::BIX;
  std::uint32_t memsize = 0x10000;
  bool bootload = false;
  std::optional<std::string> symbol;
  std::uint8_t first_byte = 0xB2;
  std::uint16_t vendor_id = korvo::kUsbVendorId;
  std::uint16_t product_id = korvo::kUsbProductId;
  std::uint8_t config0 = 0x04;
};

// Parsing ends in one of four ways: options to run with, the help screen, the version line, or an
// error message that the caller reports through fatal_error.
struct HelpRequested {};
struct VersionRequested {};
struct ParseError {
  std::string message;
};
using ParseResult = std::variant<ConversionOptions, HelpRequested, VersionRequested, ParseError>;

// args excludes the program name. "--help" and "--version" (exactly so) act like a switch group
// holding H, or asking for the version. Any other switch group begins with "-" or "/"; outside
// Windows an argument that begins with "/" and holds another "/" is the source path instead. Also applies the
// source/first-byte test and derives the output name, so a ConversionOptions result is ready to
// run: output_name is always set.
ParseResult parse_options(const std::vector<std::string>& args);

// Like strtol with base 0, clamped to the signed 32-bit range on every platform.
std::int32_t parse_number(const std::string& text);

// ".bix", ".iic" or ".a51".
const char* output_extension(OutputKind kind);

// The source name cut at the first "." of its file-name part (after the last "/" or "\"), plus the
// kind's extension.
std::string derive_output_name(const std::string& source_name, OutputKind kind);

// Bit 1 of the PROM type marks an image kind that carries code.
inline bool carries_code(std::uint8_t first_byte) { return (first_byte & 0x02) != 0; }
