// Command line of imgpack: the settings of one run and the parser that fills them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "imgpack.h"

// The source's form, as the converter library names it.
using imgpack::InputKind;

// The value indexes output_extension().
enum class OutputKind { BIX = 0, IIC = 1, A51 = 2 };

// first_byte, vendor_id, product_id, device_id, config0 and reserved fill the boot-EEPROM
// identification header (see write_iic); no switch sets device_id or reserved, an IIC source does.
struct ConversionOptions {
  std::optional<std::string> source_name;
  std::optional<std::string> output_name;
  InputKind input_kind = InputKind::HEX;
  OutputKind output_kind = OutputKind::BIX;
  std::uint32_t memsize = 0x10000;
  bool bootload = false;
  std::optional<std::string> symbol;
  std::uint8_t first_byte = imgpack::IicSettings{}.first_byte;
  std::uint16_t vendor_id = imgpack::IicSettings{}.vendor_id;
  std::uint16_t product_id = imgpack::IicSettings{}.product_id;
  std::uint8_t config0 = imgpack::IicSettings{}.config0;
  std::uint16_t device_id = imgpack::IicSettings{}.device_id;
  std::uint8_t reserved = imgpack::IicSettings{}.reserved;
  // Lines for standard error about values that may not mean what was meant, each with its line
  // end: a decimal -V or -P value.
  std::string notes;
  // Which of the header fields the command line set: an IIC source supplies the others.
  struct {
    bool first_byte = false, vendor_id = false, product_id = false, config0 = false;
  } given;
};

// Parsing ends in one of five ways: options to run with, the help screen, the version line, a
// description of the source, or an error message that the caller reports through fatal_error.
struct HelpRequested {};
struct VersionRequested {};
struct DescribeRequested {
  std::string source_name;
  std::optional<InputKind> input_kind;  // when -BI or --iic-input named it
  std::uint32_t memsize = 0x10000;
};
struct ParseError {
  std::string message;
  std::string where = {};  // the line after it: the switch as typed and what is wrong; may be empty
};
using ParseResult =
    std::variant<ConversionOptions, HelpRequested, VersionRequested, DescribeRequested, ParseError>;

// args excludes the program name. A value of C, F, M, P or V is wholly a number (see
// parse_number), and M's is 0 to 0x10000; anything else is an error whose where line names the
// switch and its value. "--help" and "--version" (exactly so) act like a switch group
// holding H, or asking for the version; "--iic-input" reads the source as IIC, and "--describe"
// asks for the source's description instead of a conversion (only -BI, --iic-input and -M count
// for it). Any other switch group begins with "-" or "/"; outside Windows an argument that begins
// with "/" and holds another "/" is the source path instead. Also applies the source/first-byte
// test and derives the output name, so a ConversionOptions result is ready to run: output_name is
// always set.
ParseResult parse_options(const std::vector<std::string>& args);

// The value of a number wholly in the forms of C's integer constants (parse_c_integer), clamped
// to the signed 32-bit range on every platform; nullopt for any other text.
std::optional<std::int32_t> parse_number(const std::string& text);

// ".bix", ".iic" or ".a51".
const char* output_extension(OutputKind kind);

// The source name cut at the first "." of its file-name part (after the last "/" or "\"), plus the
// kind's extension.
std::string derive_output_name(const std::string& source_name, OutputKind kind);
