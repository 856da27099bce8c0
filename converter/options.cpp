/*
 * Turns the argument list into one outcome: conversion options, a request for help, version or
 * description, or an error. parse_options walks the arguments once from left to right and returns
 * at the first help, version or faulty switch it meets. Checks that need the whole command line,
 * such as the PROM type against the source, wait until the walk is over, so they do not depend on
 * the order of the switches. The output name is derived last, because it follows from the source
 * name and the output kind.
 */
#include "options.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "c_integer.h"
#include "formatted_text.h"
#include "native_names.h"

namespace {

constexpr const char* kInvalidSwitch = "Invalid command line switch.";
constexpr const char* kMissingValue = "Missing value for command line switch.";
constexpr const char* kInvalidValue = "Invalid value for command line switch.";
constexpr std::uint32_t kMaxMemsize = 0x10000;
constexpr const char* kCodelessMismatch =
    "File type mismatch.  Attempted to put code in a codeless PROM type.";
constexpr const char* kInvalidSymbol = "Invalid public symbol name.";
constexpr const char* kNoOutputName = "No output filename given (use -O when there is no source).";
constexpr const char* kNothingToDescribe = "No input filename given to describe.";

// Switch groups never hold "/", so outside Windows an argument that begins with "/" and holds
// another one is an absolute path (as build systems pass them), not a group.
bool is_switch_group(const std::string& arg) {
  if (arg.empty()) return false;
  // A lone "-" is a group without letters, which parse_options passes over; as the value of O it
  // is consumed before this test sees it.
  if (arg[0] == '-') return true;
#ifdef _WIN32
  return arg[0] == '/';
#else
  return arg[0] == '/' && arg.find('/', 1) == std::string::npos;
#endif
}

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Why text is no number, with the likely meant form where there is one: hex digits without
// their "0x", or decimal digits behind a "0" that makes them octal.
std::string not_a_number(const std::string& text) {
  const std::size_t sign = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  const std::string digits = text.substr(sign);
  // Must come before the hex test, since decimal digits pass is_hex_digit too.
  if (!digits.empty() && std::all_of(digits.begin(), digits.end(), is_decimal_digit)) {
    // Keeps at least one digit: "0089" gives 2 and the hint says 89, while for nothing but zeros
    // npos is cut to the last index.
    const std::size_t zeros = std::min(digits.find_first_not_of('0'), digits.size() - 1);
    return "not a number; a leading 0 means octal: write " + text.substr(0, sign) +
           digits.substr(zeros) + " for decimal";
  }
  if (!digits.empty() && std::all_of(digits.begin(), digits.end(), is_hex_digit)) {
    std::string upper = digits;
    // Only the digits are raised, so "b2" is suggested as 0xB2 with a small x.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "not a number; write " + text.substr(0, sign) + "0x" + upper + " for hexadecimal";
  }
  return "not a number";
}

// The where line of an unknown letter at k of the switch group arg: the whole argument for a
// word such as "--hlep", else the letter within its group.
std::string invalid_switch(const std::string& arg, std::size_t k) {
  // "-Z" is reported whole, while "-AZ" with k = 2 names the letter 'Z' within its group.
  const std::string what = arg.starts_with("--") || arg.size() == 2
                               ? arg + ": not a switch"
                               : arg + ": '" + arg[k] + "' is not a switch";
  return what + "; imgpack --help lists them";
}

// Decimal digits without a leading "0": the form that reads 2131 as 0x0853.
bool is_decimal(const std::string& text) {
  // Looking at the first digit is enough, because parse_options asks only after the whole text has
  // parsed as a number.
  const std::size_t sign = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  return text.size() > sign && text[sign] >= '1' && text[sign] <= '9';
}

}  // namespace

// Saturates instead of wrapping: a parsed 4294967296 becomes 2147483647, not 0, so the range check
// of the M switch still refuses it. Empty when the text is no number.
std::optional<std::int32_t> parse_number(const std::string& text) {
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  const std::optional<std::int64_t> value = parse_c_integer(text);
  if (!value) return std::nullopt;
  return static_cast<std::int32_t>(std::clamp(*value, lo, hi));
}

const char* output_extension(OutputKind kind) {
  // Indexed by the enumerator's value, so the entries must stay in the order in which OutputKind
  // numbers its kinds.
  static const char* const extensions[] = {".bix", ".iic", ".a51"};
  return extensions[static_cast<int>(kind)];
}

std::string derive_output_name(const std::string& source_name, OutputKind kind) {
  const std::size_t slash = source_name.find_last_of("/\\");
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  // Searching from name_start keeps dots in directory names out of it, and the first dot of the
  // name counts: "out.d/fw.v2.hex" becomes "out.d/fw.bix". Without a dot, substr takes the whole
  // name and the extension is appended.
  const std::size_t dot = source_name.find('.', name_start);
  return source_name.substr(0, dot) + output_extension(kind);
}

ParseResult parse_options(const std::vector<std::string>& args) {
  ConversionOptions o;
  bool describe = false;
  bool input_kind_named = false;
  for (std::size_t a = 0; a < args.size(); ++a) {
    const std::string& arg = args[a];
    // The whole words are compared first, because is_switch_group would take them for groups of
    // letters.
    if (arg == "--help") return HelpRequested{};
    if (arg == "--version") return VersionRequested{};
    if (arg == "--describe") {
      describe = true;
      continue;
    }
    if (arg == "--iic-input") {
      o.input_kind = InputKind::IIC;
      input_kind_named = true;
      continue;
    }
    if (!is_switch_group(arg)) {
      // The last bare argument wins when there are several.
      o.source_name = arg;
      continue;
    }
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[k])));
      // In this switch, continue moves on to the next letter of the group, while break drops to
      // the value handling below it.
      switch (letter) {
        case 'A': o.output_kind = OutputKind::A51; continue;
        case 'I':
          o.output_kind = OutputKind::IIC;
          o.bootload = true;
          continue;
        case 'R': o.bootload = true; continue;
        case 'H':
        case '?': return HelpRequested{};
        case 'B': {
          // Looks at the next letter without consuming it: "-BI" also runs the I switch.
          const bool bix_input =
              k + 1 < arg.size() && std::toupper(static_cast<unsigned char>(arg[k + 1])) == 'I';
          if (bix_input) {
            o.input_kind = InputKind::BIX;
            input_kind_named = true;
          } else {
            o.output_kind = OutputKind::BIX;
          }
          continue;
        }
        case 'C': case 'F': case 'M': case 'P': case 'V': case 'O': case 'S':
          break;
        default: return ParseError{kInvalidSwitch, invalid_switch(arg, k)};
      }
      // A value-taking letter consumes the next argument and ends its group.
      const std::string typed{arg[0], arg[k]};
      if (a + 1 >= args.size()) return ParseError{kMissingValue};
      // Taken whatever it looks like, so a value may begin with "-": a negative number, or a file
      // name after O.
      const std::string& value = args[++a];
      // O and S accept any text; the 0 only carries them past the check below.
      const std::optional<std::int32_t> parsed =
          letter == 'O' || letter == 'S' ? 0 : parse_number(value);
      if (!parsed) {
        return ParseError{kInvalidValue, typed + " " + value + ": " + not_a_number(value)};
      }
      const auto number = [&] { return static_cast<std::uint32_t>(*parsed); };
      if ((letter == 'P' || letter == 'V') && is_decimal(value)) {
        // The mask matches the narrowing to 16 bits in the P and V cases, so the note shows the ID
        // really used: 70000 reads as 0x1170.
        o.notes += "Note: " + typed + " " + value +
                   " is read as decimal: " + formatted("0x%04X", number() & 0xFFFF) + ".\n";
      }
      switch (letter) {
        case 'C':
          o.config0 = static_cast<std::uint8_t>(number());
          // The given flags record that the user set a value, which the value itself cannot tell
          // when it equals the default.
          o.given.config0 = true;
          break;
        case 'F':
          o.first_byte = static_cast<std::uint8_t>(number());
          o.given.first_byte = true;
          break;
        case 'M':
          if (*parsed < 0 || number() > kMaxMemsize) {
            return ParseError{kInvalidValue,
                              typed + " " + value + ": a memory size is 0 to 0x10000 (64 KiB)"};
          }
          o.memsize = number();
          break;
        case 'P':
          o.product_id = static_cast<std::uint16_t>(number());
          o.given.product_id = true;
          break;
        case 'V':
          o.vendor_id = static_cast<std::uint16_t>(number());
          o.given.vendor_id = true;
          break;
        case 'O': o.output_name = value; break;
        case 'S': o.symbol = value; break;
      }
      break;
    }
  }

  // Answered before the checks below, so a description depends on neither the PROM type nor the
  // symbol nor an output name.
  if (describe) {
    if (!o.source_name) return ParseError{kNothingToDescribe};
    // An input kind that was not named goes out as nullopt rather than as the default, so the
    // reader can tell that the user chose none.
    return DescribeRequested{
        *o.source_name, input_kind_named ? std::optional(o.input_kind) : std::nullopt, o.memsize};
  }
  // The names of the files read and written, which the derived output name and the A51 label
  // follow.
  if (o.source_name) o.source_name = name_as_resolved(*o.source_name);
  if (o.output_name) o.output_name = name_as_resolved(*o.output_name);
  // Bit 1 of the first byte decides: 0xB2 carries code and needs a source, 0xB0 and 0xC0 do not
  // and refuse one. Without a source, a code type gets the help screen, and a codeless one goes on
  // but needs O.
  if (o.source_name) {
    if (!imgpack::carries_code(o.first_byte)) return ParseError{kCodelessMismatch};
  } else if (imgpack::carries_code(o.first_byte)) {
    return HelpRequested{};
  }
  // Checked after the walk because A may follow S; for the other output kinds the symbol is not
  // checked.
  if (o.output_kind == OutputKind::A51 && o.symbol &&
      !imgpack::is_assembler_identifier(*o.symbol)) {
    return ParseError{kInvalidSymbol};
  }
  // main dereferences output_name without a test, so the options must not be returned before it is
  // set.
  if (!o.output_name) {
    if (!o.source_name) return ParseError{kNoOutputName};
    o.output_name = derive_output_name(*o.source_name, o.output_kind);
  }
  return o;
}
