// libFuzzer target: a symbol file and a watch file, the same bytes read as both. Whatever they
// hold, the watch list that comes of them must read back whole from its read plan, in pieces no
// longer than the driver allows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "watch.h"

namespace {

[[noreturn]] void broken(const std::string& what) {
  std::fprintf(stderr, "watch list property broken: %s\n", what.c_str());
  std::abort();
}

void CheckPlan(const std::vector<wiremon::WatchedValue>& values, std::size_t max_piece) {
  const auto plan = wiremon::ReadPlan(values, max_piece);
  wiremon::WatchReadings pieces;
  for (const wiremon::ReadPiece& piece : plan) {
    if (piece.size == 0 || piece.size > max_piece || piece.address + piece.size > 0x10000) {
      broken("a piece of " + std::to_string(piece.size) + " bytes");
    }
    pieces.emplace_back(std::vector<std::uint8_t>(piece.size));
  }
  const auto readings = wiremon::Assemble(values, plan, pieces);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!readings[i] || readings[i]->size() != values[i].size) broken("a value not read whole");
    (void)wiremon::ValueText(values[i], *readings[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto symbols = wiremon::ParseSymbolFile(text);
  std::string error;
  std::vector<wiremon::WatchedValue> values;
  if (symbols) {
    for (const wiremon::Symbol& symbol : symbols->symbols) {
      if (auto value = wiremon::ParseWatchEntry(symbol.name, &*symbols, error)) {
        values.push_back(std::move(*value));
      }
    }
    const auto reachable = wiremon::ReachableVariables(*symbols);
    values.insert(values.end(), reachable.begin(), reachable.end());
  }
  if (auto listed = wiremon::ParseWatchFile(text, "w", symbols ? &*symbols : nullptr, error)) {
    values.insert(values.end(), listed->begin(), listed->end());
  }
  for (const std::size_t max_piece : {1, 4, 64}) CheckPlan(values, max_piece);
  return 0;
}
