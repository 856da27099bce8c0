/*
 * Turns watch entries into address ranges, plans the memory reads for them and turns the bytes
 * that come back into text. ParseWatchEntry and ParseWatchFile give the values, ReadPlan packs
 * them into pieces of limited size, and Assemble cuts the answered pieces back into one reading
 * for each value, in the order of the values. Assemble relies on the order ReadPlan gives the
 * pieces, and on piece readings that stand in plan order. A reading without bytes marks a value
 * that was not read in full. No state is kept between calls.
 */
#include "watch.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace wiremon {
namespace {

struct TypeName {
  std::string_view name;
  ValueType type;
};
// The type names an entry may use. Raw bytes have none: an entry gets them by leaving the type
// out.
constexpr TypeName kTypeNames[] = {{"u8", ValueType::kU8},   {"i8", ValueType::kI8},
                                   {"u16", ValueType::kU16}, {"i16", ValueType::kI16},
                                   {"u32", ValueType::kU32}, {"i32", ValueType::kI32}};

bool IsSigned(ValueType type) {
  return type == ValueType::kI8 || type == ValueType::kI16 || type == ValueType::kI32;
}

// Takes the whole text as hexadecimal or gives nothing: "12G4" fails because parsing stops before
// the end, and "10000" because it is above FFFF.
std::optional<unsigned> HexAddress(std::string_view text) {
  // from_chars does not take a 0x prefix itself. A bare "0x" leaves an empty text, which is
  // refused below.
  if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > 0xFFFF) {
    return std::nullopt;
  }
  return value;
}

std::string Hex4(unsigned value) {
  char text[8];
  // The mask keeps the result to four digits, which fit the buffer with the closing null.
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

// The ranges are spelled out instead of using isalpha, so the locale has no say in which names
// pass.
bool ValidName(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::string_view SpaceText(AddressSpace space) {
  switch (space) {
    case AddressSpace::kInternalRam: return "in the 8051's internal RAM";
    case AddressSpace::kBit: return "a bit";
    case AddressSpace::kSfr: return "a special function register";
    case AddressSpace::kExternalRam:
    case AddressSpace::kCode:
    case AddressSpace::kUnknown: break;
  }
  return "out of reach";
}

// The value a variable of the symbol file gives: an integer of its size and signedness, else its
// bytes. Nothing, with `error`, when the memory request cannot reach it.
std::optional<WatchedValue> FromSymbol(const Symbol& symbol, std::string& error) {
  // Tested before Reachable, so that a symbol of unknown space gets the advice that fits it and
  // not the general refusal below.
  if (symbol.space == AddressSpace::kUnknown) {
    error = "'" + symbol.name + "' is at an absolute address whose space the map does not tell " +
            "(an SFR, or a variable declared __at); give the .cdb of a build with --debug, or " +
            "write " + symbol.name + "=ADDR[:TYPE] where it is in external RAM";
    return std::nullopt;
  }
  if (!Reachable(symbol.space)) {
    error = "'" + symbol.name + "' is " + std::string(SpaceText(symbol.space)) +
            ", which the memory request 0xA0 cannot reach; declare it __xdata (in external "
            "RAM) to watch it";
    return std::nullopt;
  }
  // The end is exclusive: one byte at FFFF ends at 0x10000 and still fits, two bytes there do not.
  if (symbol.size == 0 || symbol.address + symbol.size > 0x10000) {
    error = "'" + symbol.name + "' has no size within the 64 KiB the memory request reaches";
    return std::nullopt;
  }
  WatchedValue value{.name = symbol.name,
                     .address = static_cast<std::uint16_t>(symbol.address),
                     .size = symbol.size};
  // This asks whether the signedness is known, not whether it is signed; a known false gives an
  // unsigned type.
  if (symbol.is_signed) {
    const bool s = *symbol.is_signed;
    value.type = symbol.size == 1   ? (s ? ValueType::kI8 : ValueType::kU8)
                 : symbol.size == 2 ? (s ? ValueType::kI16 : ValueType::kU16)
                                    : (s ? ValueType::kI32 : ValueType::kU32);
  }
  return value;
}

// The integer that `bytes` hold, sign-extended for a signed type.
long long Integer(const WatchedValue& value, std::span<const std::uint8_t> bytes) {
  unsigned long long raw = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Bytes are taken from the most significant down, so a little-endian value is walked from its
    // last byte to its first.
    const std::size_t from = value.big_endian ? i : bytes.size() - 1 - i;
    raw = raw << 8 | bytes[from];
  }
  const unsigned bits = static_cast<unsigned>(bytes.size()) * 8;
  // The top bit of the value's own width is its sign. For i16 with the bytes FE FF, raw is 65534
  // and bits is 16, so the result is 65534 - 65536 = -2.
  if (IsSigned(value.type) && bits > 0 && (raw >> (bits - 1)) != 0) {
    return static_cast<long long>(raw) - (1LL << bits);
  }
  return static_cast<long long>(raw);
}

std::string HexBytes(std::span<const std::uint8_t> bytes, std::string_view separator) {
  std::string text;
  for (const std::uint8_t byte : bytes) {
    // The text is empty only before the first byte, so the separator stands between bytes and not
    // at either end.
    if (!text.empty()) text += separator;
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X", byte);
    text += digits;
  }
  return text;
}

}  // namespace

std::uint32_t TypeSize(ValueType type) {
  switch (type) {
    case ValueType::kU8:
    case ValueType::kI8: return 1;
    case ValueType::kU16:
    case ValueType::kI16: return 2;
    case ValueType::kU32:
    case ValueType::kI32: return 4;
    case ValueType::kBytes: break;
  }
  // Raw bytes have no size of their own; their length comes from the entry or the symbol.
  return 0;
}

// Tries the forms in a fixed order: NAME=ADDR[:TYPE] and NAME:TYPE first, then a bare name from
// the symbol file, then an address or a range. Each failure sets an error that quotes the entry.
// The order matters where forms overlap, since a name such as "face" also reads as a hexadecimal
// address.
std::optional<WatchedValue> ParseWatchEntry(std::string_view entry, const SymbolTable* symbols,
                                           std::string& error) {
  const std::string quoted = "'" + std::string(entry) + "': ";
  const std::size_t equals = entry.find('=');
  const std::size_t name_colon = entry.find(':');
  // NAME:TYPE types a variable of the symbol file.
  const Symbol* typed_symbol = nullptr;
  // An '=' rules this form out, since the colon then belongs to NAME=ADDR:TYPE. Without a symbol
  // table there is nothing to look the name up in, and the entry falls through to the errors at
  // the end.
  if (equals == std::string_view::npos && name_colon != std::string_view::npos &&
      symbols != nullptr) {
    typed_symbol = symbols->Find(entry.substr(0, name_colon));
    if (typed_symbol == nullptr) {
      error = quoted + "the symbol file names no such variable";
      return std::nullopt;
    }
  }
  if (equals != std::string_view::npos || typed_symbol != nullptr) {
    const std::string_view name = entry.substr(0, typed_symbol ? name_colon : equals);
    // For a symbol, rest keeps its colon, so "count:u16" leaves ":u16" and both forms find their
    // type after the first colon in rest. For "n=1234:u16", rest is "1234:u16".
    std::string_view rest = typed_symbol ? entry.substr(name_colon) : entry.substr(equals + 1);
    const std::size_t colon = rest.find(':');
    std::optional<unsigned> address;
    if (typed_symbol != nullptr) {
      std::string why;
      // Only the address is used from here, as the type in the entry sets the size; the call also
      // refuses a variable that the memory request cannot reach.
      const auto variable = FromSymbol(*typed_symbol, why);
      if (!variable) {
        error = quoted + why;
        return std::nullopt;
      }
      address = variable->address;
    } else {
      address = HexAddress(rest.substr(0, colon));
    }
    if (!ValidName(name)) {
      error = quoted + "NAME must be letters, digits and '_', not starting with a digit";
      return std::nullopt;
    }
    if (!address) {
      error = quoted + "ADDR must be a hexadecimal address up to FFFF";
      return std::nullopt;
    }
    WatchedValue value{.name = std::string(name), .address = static_cast<std::uint16_t>(*address)};
    if (colon != std::string_view::npos) {
      std::string_view type = rest.substr(colon + 1);
      // The suffix comes off before the lookup, so the table needs no big-endian names: "u16be" is
      // looked up as "u16".
      if (type.ends_with("be")) {
        value.big_endian = true;
        type.remove_suffix(2);
      }
      const auto known = std::find_if(std::begin(kTypeNames), std::end(kTypeNames),
                                      [&](const TypeName& t) { return t.name == type; });
      if (known == std::end(kTypeNames)) {
        error = quoted +
                "TYPE must be u8, i8, u16, i16, u32 or i32, with 'be' after it for "
                "big-endian";
        return std::nullopt;
      }
      value.type = known->type;
      value.size = TypeSize(value.type);
      // Checked again because the written type may be longer than what stood at the address
      // before: a u16 fits at FFFE but not at FFFF.
      if (*address + value.size > 0x10000) {
        error = quoted + "the value runs past FFFF";
        return std::nullopt;
      }
    }
    return value;
  }
  if (symbols != nullptr) {
    // Looked up before the text is tried as an address, so a variable whose name is made of
    // hexadecimal digits wins over the address of the same spelling.
    if (const Symbol* symbol = symbols->Find(entry)) {
      std::string why;
      auto value = FromSymbol(*symbol, why);
      if (!value) error = quoted + why;
      return value;
    }
  }
  const std::size_t dash = entry.find('-');
  const auto first = HexAddress(entry.substr(0, dash));
  // Without a dash the range is a single address. With one, both sides must parse, so "10-" gives
  // no last and ends in an error.
  const auto last = dash == std::string_view::npos ? first : HexAddress(entry.substr(dash + 1));
  if (first && last && *first <= *last) {
    return WatchedValue{.name = std::string(entry),
                        .address = static_cast<std::uint16_t>(*first),
                        .size = *last - *first + 1};
  }
  if (first && last) {
    error = quoted + "FIRST must not be above LAST";
  } else if (ValidName(entry)) {
    error = quoted + (symbols == nullptr
                          ? "a variable's name needs --symbols FILE, or write NAME=ADDR[:TYPE]"
                          : "the symbol file names no such variable");
  } else {
    error = quoted + "expected ADDR, FIRST-LAST, NAME=ADDR[:TYPE] or NAME";
  }
  return std::nullopt;
}

// Reads one entry from each line and stops at the first bad one, giving no partial list. A text
// with nothing but blank lines and comments gives an empty list, not an error.
std::optional<std::vector<WatchedValue>> ParseWatchFile(std::string_view text,
                                                        std::string_view file_name,
                                                        const SymbolTable* symbols,
                                                        std::string& error) {
  std::vector<WatchedValue> values;
  std::size_t number = 0;
  while (!text.empty()) {
    // Blank and comment lines count too, so the number in an error matches the line in the file.
    ++number;
    const std::size_t end = std::min(text.find('\n'), text.size());
    // A '#' starts a comment anywhere in the line. The search runs over the whole remaining text,
    // and the min drops a '#' that belongs to a later line.
    std::string_view line = text.substr(0, std::min(end, text.find('#')));
    // The min covers a last line without a line break, where end + 1 would be past the text.
    text.remove_prefix(std::min(end + 1, text.size()));
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // The carriage return goes too, so files with CRLF line ends read the same.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
      line.remove_suffix(1);
    }
    if (line.empty()) continue;
    std::string why;
    auto value = ParseWatchEntry(line, symbols, why);
    if (!value) {
      error = std::string(file_name) + ":" + std::to_string(number) + ": " + why;
      return std::nullopt;
    }
    values.push_back(std::move(*value));
  }
  return values;
}

std::vector<WatchedValue> ReachableVariables(const SymbolTable& symbols) {
  std::vector<WatchedValue> values;
  for (const Symbol& symbol : symbols.symbols) {
    // A variable that cannot be watched is left out of the list, so the reason is dropped.
    std::string unused;
    if (auto value = FromSymbol(symbol, unused)) values.push_back(std::move(*value));
  }
  std::stable_sort(values.begin(), values.end(), [](const WatchedValue& a, const WatchedValue& b) {
    return a.address < b.address;
  });
  return values;
}

// Covers every byte of the values with pieces of at most max_piece bytes, going up by address.
// Neighbouring and overlapping values share pieces, while gaps between values are not read. The
// result holds pieces only; Assemble finds each value's bytes again by address.
std::vector<ReadPiece> ReadPlan(std::span<const WatchedValue> values, std::size_t max_piece) {
  // At least 1, since a limit of 0 would keep the loop that cuts pieces from ever moving on.
  const std::uint32_t limit =
      static_cast<std::uint32_t>(std::clamp<std::size_t>(max_piece, 1, 0x10000));
  // Pointers are sorted so that the caller's order stays as it is.
  std::vector<const WatchedValue*> sorted;
  for (const WatchedValue& value : values) sorted.push_back(&value);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto* a, const auto* b) { return a->address < b->address; });
  std::vector<ReadPiece> pieces;
  std::uint32_t at = 0;  // where the next piece may start: the bytes below are planned
  for (const WatchedValue* value : sorted) {
    const std::uint32_t end = value->address + value->size;
    // All its bytes are planned already, as for a value inside an earlier range or listed twice.
    // If they lie in two pieces, Assemble joins them.
    if (end <= at) continue;
    // Skips the part that earlier values cover: with the bytes below 4 planned, a range 2-9 goes
    // on from 4.
    std::uint32_t from = std::max<std::uint32_t>(value->address, at);
    ReadPiece* last = pieces.empty() ? nullptr : &pieces.back();
    const bool adjoins = last != nullptr && last->address + last->size == from;
    // A typed value goes whole into the last piece, or starts a piece of its own.
    if (adjoins && value->type != ValueType::kBytes && last->size + (end - from) > limit) {
      // Its first bytes may already be in the last piece; then it is read again whole.
      from = value->address;
    } else if (adjoins) {
      // Raw bytes may be split, so they fill up the last piece first. With a limit of 4, a piece
      // over 0-2 and a range 3-9, one byte goes into that piece, and the loop below adds 4 bytes
      // from 4 and 2 from 8.
      const std::uint32_t room = limit - last->size;
      const std::uint32_t taken = std::min(room, end - from);
      last->size += taken;
      from += taken;
    }
    // This also cuts up a typed value that is longer than the limit.
    while (from < end) {
      const std::uint32_t size = std::min(limit, end - from);
      pieces.push_back({static_cast<std::uint16_t>(from), size});
      from += size;
    }
    at = end;
  }
  return pieces;
}

bool AnyAnswered(const WatchReadings& readings) {
  return std::any_of(readings.begin(), readings.end(),
                     [](const auto& bytes) { return bytes.has_value(); });
}

// Gives one reading for each value, at the same index. A piece that is absent, unanswered or of
// the wrong length counts as not read, and a value that needs it gets no bytes.
WatchReadings Assemble(std::span<const WatchedValue> values, std::span<const ReadPiece> plan,
                       const WatchReadings& piece_bytes) {
  // A piece's bytes, where it was answered with as many as it asked for.
  const auto answered = [&](std::size_t i) -> const std::vector<std::uint8_t>* {
    const bool whole =
        i < piece_bytes.size() && piece_bytes[i] && piece_bytes[i]->size() == plan[i].size;
    return whole ? &*piece_bytes[i] : nullptr;
  };
  WatchReadings readings;
  for (const WatchedValue& value : values) {
    const std::uint32_t end = value.address + value.size;
    // The plan is in address order, and so are the pieces' ends: the pieces that hold a byte of
    // the value follow one another from the first that ends after its start.
    const std::size_t first = static_cast<std::size_t>(
        std::partition_point(
            plan.begin(), plan.end(),
            [&](const ReadPiece& piece) { return piece.address + piece.size <= value.address; }) -
        plan.begin());
    std::optional<std::vector<std::uint8_t>> bytes;
    // Looks first for one piece that holds the whole value, so that a value ReadPlan had read
    // again whole is taken from that single read and not put together from two.
    for (std::size_t i = first; i < plan.size() && plan[i].address < end && !bytes; ++i) {
      const auto* piece = answered(i);
      if (piece && plan[i].address <= value.address && end <= plan[i].address + plan[i].size) {
        const auto from = piece->begin() + (value.address - plan[i].address);
        bytes.emplace(from, from + value.size);
      }
    }
    if (!bytes) {
      // Across pieces: each byte from the pieces that hold it, all of which must be answered.
      std::vector<std::uint8_t> joined(value.size);
      std::uint32_t next = value.address;  // the bytes below are taken
      // Stops at a gap, where the next piece starts above next, as well as at the value's end.
      for (std::size_t i = first; i < plan.size() && plan[i].address <= next && next < end; ++i) {
        const auto* piece = answered(i);
        if (piece == nullptr) break;
        // Pieces may overlap. Copying starts at next, so bytes already taken are not written again
        // from a later piece.
        const std::uint32_t piece_end = std::min(end, plan[i].address + plan[i].size);
        for (; next < piece_end; ++next) {
          joined[next - value.address] = (*piece)[next - plan[i].address];
        }
      }
      // Reached only when no byte is missing; otherwise the reading stays empty instead of holding
      // a partly filled value.
      if (next == end) bytes = std::move(joined);
    }
    readings.push_back(std::move(bytes));
  }
  return readings;
}

std::string ValueText(const WatchedValue& value, std::span<const std::uint8_t> bytes) {
  if (value.type == ValueType::kBytes) return HexBytes(bytes, " ");
  std::string hex = HexBytes(bytes, "");
  // The hexadecimal digits go from the most significant byte down, to match the number beside
  // them: a little-endian i16 with the bytes FE FF gives "-2 (0xFFFE)".
  if (!value.big_endian) {
    hex.clear();
    for (std::size_t i = bytes.size(); i-- > 0;) hex += HexBytes(bytes.subspan(i, 1), "");
  }
  return std::to_string(Integer(value, bytes)) + " (0x" + hex + ")";
}

std::string ValueField(const WatchedValue& value, std::span<const std::uint8_t> bytes) {
  // Unlike ValueText, this gives a single unbroken field: bytes without spaces, or the decimal
  // number alone.
  if (value.type == ValueType::kBytes) return HexBytes(bytes, "");
  return std::to_string(Integer(value, bytes));
}

std::string WatchReport(std::span<const WatchedValue> values, const WatchReadings& readings) {
  std::size_t width = 0;
  for (const WatchedValue& value : values) width = std::max(width, value.name.size());
  std::string report;
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::string line = values[i].name;
    // Pads each name to the longest one plus two spaces, so that the addresses line up.
    line.resize(width + 2, ' ');
    line += Hex4(values[i].address);
    // A value that was not read keeps its line, with name and address only.
    if (i < readings.size() && readings[i]) line += "  " + ValueText(values[i], *readings[i]);
    report += line + "\n";
  }
  return report;
}

}  // namespace wiremon
