#pragma once
// The watch list: the values that --watch, --watch-file and --symbols name, how they are read in
// as few requests as the driver allows, and the text each value shows. Free of I/O: the entry
// point reads the files and hands their text in.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "symbols.h"

namespace wiremon {

// What a watched value is: bytes shown in hex, or an integer shown in decimal and hex.
enum class ValueType { kBytes, kU8, kI8, kU16, kI16, kU32, kI32 };

struct WatchedValue {
  std::string name;  // as the user or the symbol file names it; "ADDR" or "FIRST-LAST" for bytes
  std::uint16_t address = 0;
  std::uint32_t size = 1;  // bytes, 1 to 0x10000 - address
  ValueType type = ValueType::kBytes;
  bool big_endian = false;  // typed values only; sdcc stores them little-endian
  bool operator==(const WatchedValue&) const = default;
};

// The bytes a value of `type` takes; 0 for kBytes, whose size is its range's.
std::uint32_t TypeSize(ValueType type);

// One watch entry: "ADDR", "FIRST-LAST" (hexadecimal, "0x" allowed), "NAME=ADDR[:TYPE]" with TYPE one of
// u8 i8 u16 i16 u32 i32, "be" after it for big-endian, or a NAME that `symbols` has, typed as it
// tells or as NAME:TYPE says. A variable of the symbol file that the memory request cannot reach
// is refused. On failure nothing, and
// `error` says what is wrong with the entry and what to do.
std::optional<WatchedValue> ParseWatchEntry(std::string_view entry, const SymbolTable* symbols,
                                           std::string& error);

// The lines of a watch file: one entry a line, "#" starting a comment, blank lines skipped. On
// failure nothing, and `error` is "FILE:LINE: what is wrong".
std::optional<std::vector<WatchedValue>> ParseWatchFile(std::string_view text,
                                                        std::string_view file_name,
                                                        const SymbolTable* symbols,
                                                        std::string& error);

// Every variable of `symbols` that the memory request reaches, in address order.
std::vector<WatchedValue> ReachableVariables(const SymbolTable& symbols);

// One memory request of a tick: `size` bytes from `address`.
struct ReadPiece {
  std::uint16_t address = 0;
  std::uint32_t size = 0;
  bool operator==(const ReadPiece&) const = default;
};

// The requests that read every value of `values`: one per contiguous run of watched bytes
// (overlapping and adjoining values share one), a run longer than `max_piece` split so that no
// typed value straddles two requests, at most `max_piece` bytes each (at least 1). In address
// order.
std::vector<ReadPiece> ReadPlan(std::span<const WatchedValue> values, std::size_t max_piece);

// What a tick read of each value, in the order of the list: its bytes, or nothing where the
// request that carried them was not answered.
using WatchReadings = std::vector<std::optional<std::vector<std::uint8_t>>>;

// True when the tick read any value.
bool AnyAnswered(const WatchReadings& readings);

// Each value's bytes out of the pieces of `plan` that were read (`piece_bytes[i]` those of
// plan[i], nothing where unanswered): from one piece that holds it whole where there is one, else
// from the pieces that hold its parts; nothing where any of them is missing.
WatchReadings Assemble(std::span<const WatchedValue> values, std::span<const ReadPiece> plan,
                       const WatchReadings& piece_bytes);

// The value's text: bytes as two upper-case hex digits each, separated by spaces; an integer in
// decimal and in hex, "-3 (0xFFFD)".
std::string ValueText(const WatchedValue& value, std::span<const std::uint8_t> bytes);
// Its field in a log: bytes as hex digits without spaces, an integer in decimal.
std::string ValueField(const WatchedValue& value, std::span<const std::uint8_t> bytes);

// What --print prints: "NAME ADDRESS VALUE" a line, the columns aligned, an unanswered value's
// text empty. Lines end in "\n".
std::string WatchReport(std::span<const WatchedValue> values, const WatchReadings& readings);

}  // namespace wiremon
