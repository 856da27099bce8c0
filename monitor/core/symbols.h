#pragma once
// The variables that a firmware's own sdcc build output names: its debug file (.cdb, written with
// --debug) or, without one, its linker map (.map). Parsers of text; the caller reads the file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wiremon {

// Where a variable lives, as far as the memory request 0xA0 is concerned: it reads the 16-bit
// space of external RAM and code (one RAM on the board); the 8051's internal RAM, its bits and
// its special function registers are out of its reach.
enum class AddressSpace {
  kExternalRam,  // __xdata, __pdata
  kCode,         // __code
  kInternalRam,  // __data, __idata, the stack and register banks
  kBit,          // __bit, __sbit
  kSfr,          // __sfr, __sfr16, __sfr32
  kUnknown,      // a space the file does not tell, or one the monitor does not know
};

bool Reachable(AddressSpace space);

struct Symbol {
  std::string name;  // the C name
  std::uint32_t address = 0;
  std::uint32_t size = 0;  // bytes; 0 where the file does not tell
  // An integer of 1, 2 or 4 bytes from the debug file: its signedness. Nothing for arrays,
  // structures, pointers, floats, and everything the map names.
  std::optional<bool> is_signed;
  AddressSpace space = AddressSpace::kUnknown;
  bool operator==(const Symbol&) const = default;
};

struct SymbolTable {
  std::vector<Symbol> symbols;  // the file's global variables, each name once
  const Symbol* Find(std::string_view name) const;
};

// Text that the monitor reads of a symbol file at most; a longer file is refused.
inline constexpr std::size_t kMaximumSymbolFileSize = 16u << 20;

// The global and file-local variables of a .cdb: "S:" records give name, size, type and address
// space, "L:" records the address. Functions and variables without an address are left out;
// lines it does not know are skipped. Nothing when the text has no "M:" module record (not a
// debug file).
std::optional<SymbolTable> ParseDebugFile(std::string_view text);

// The C globals of a linker map ("_name" in an area's symbol list): the address, the area's
// space from its attributes (XDATA, CODE; other areas with a symbol are internal RAM, the
// absolute area's unknown), the size up to the next symbol of the same area or the area's end.
// Nothing when the text has no area header (not a map).
std::optional<SymbolTable> ParseLinkerMap(std::string_view text);

// The table of a symbol file by its content: a debug file or a map. Nothing when it is neither.
std::optional<SymbolTable> ParseSymbolFile(std::string_view text);

}  // namespace wiremon
