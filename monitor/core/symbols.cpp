#include "symbols.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace wiremon {
namespace {

// Calls `line` for each line of `text`, without its "\n" or "\r\n".
template <typename Line>
void ForEachLine(std::string_view text, Line line) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view current = text.substr(0, end);
    if (current.ends_with('\r')) current.remove_suffix(1);
    line(current);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
}

std::optional<std::uint32_t> Number(std::string_view text, int base) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// Splits off the text up to the first `separator`; the whole text when there is none.
std::string_view Take(std::string_view& text, char separator) {
  const std::size_t at = text.find(separator);
  const std::string_view head = text.substr(0, at);
  text.remove_prefix(at == std::string_view::npos ? text.size() : at + 1);
  return head;
}

// Names the compiler makes for itself begin with two underscores.
bool CompilerName(std::string_view name) { return name.empty() || name.starts_with("__"); }

// A debug file's address space letter.
AddressSpace DebugSpace(std::string_view letter) {
  if (letter.size() != 1) return AddressSpace::kUnknown;
  switch (letter[0]) {
    case 'A':  // external stack
    case 'F':  // external RAM
    case 'P':  // paged external RAM
      return AddressSpace::kExternalRam;
    case 'C':  // code
    case 'D':  // code constants
      return AddressSpace::kCode;
    case 'B':  // internal stack
    case 'E':  // internal RAM
    case 'G':  // indirectly addressed internal RAM
    case 'R':  // register bank
      return AddressSpace::kInternalRam;
    case 'H':  // bit-addressable
    case 'J':  // sbit
      return AddressSpace::kBit;
    case 'I':  // sfr
      return AddressSpace::kSfr;
    default: return AddressSpace::kUnknown;
  }
}

std::optional<SymbolTable> Sorted(std::map<std::string, Symbol, std::less<>> by_name) {
  SymbolTable table;
  for (auto& [name, symbol] : by_name) table.symbols.push_back(std::move(symbol));
  std::stable_sort(table.symbols.begin(), table.symbols.end(),
                   [](const Symbol& a, const Symbol& b) { return a.address < b.address; });
  return table;
}

}  // namespace

bool Reachable(AddressSpace space) {
  return space == AddressSpace::kExternalRam || space == AddressSpace::kCode;
}

const Symbol* SymbolTable::Find(std::string_view name) const {
  const auto found = std::find_if(symbols.begin(), symbols.end(),
                                  [&](const Symbol& symbol) { return symbol.name == name; });
  return found == symbols.end() ? nullptr : &*found;
}

// S:G$ticks$0_0$0({2}SI:U),F,0,0    a global: its key, size, type chain and space
// S:Fcounter$count$0_0$0({1}SC:U),F,0,0   a file's static
// L:G$ticks$0_0$0:1802              the address of the key, hexadecimal
std::optional<SymbolTable> ParseDebugFile(std::string_view text) {
  bool module = false;
  std::map<std::string, Symbol, std::less<>> by_key;  // by the record's key, "G$ticks$0_0$0"
  std::map<std::string, std::uint32_t, std::less<>> addresses;
  ForEachLine(text, [&](std::string_view line) {
    if (line.starts_with("M:")) module = true;
    if (line.starts_with("L:")) {
      std::string_view rest = line.substr(2);
      const std::size_t colon = rest.rfind(':');
      if (colon == std::string_view::npos) return;
      const auto address = Number(rest.substr(colon + 1), 16);
      if (address) addresses[std::string(rest.substr(0, colon))] = *address;
      return;
    }
    if (!line.starts_with("S:G$") && !line.starts_with("S:F")) return;
    std::string_view rest = line.substr(2);
    const std::string_view key = Take(rest, '(');
    std::string_view scope_and_name = key;
    Take(scope_and_name, '$');
    const std::string_view name = Take(scope_and_name, '$');
    if (CompilerName(name) || !rest.starts_with('{')) return;
    rest.remove_prefix(1);
    const auto size = Number(Take(rest, '}'), 10);
    const std::string_view chain = Take(rest, ')');
    if (!size || !rest.starts_with(',')) return;
    rest.remove_prefix(1);
    const AddressSpace space = DebugSpace(Take(rest, ','));
    Symbol symbol;
    symbol.name = name;
    symbol.size = *size;
    symbol.space = space;
    // An integer's chain is one element: SC, SI or SL, then ":S" or ":U".
    if ((chain.starts_with("SC:") || chain.starts_with("SI:") || chain.starts_with("SL:")) &&
        (*size == 1 || *size == 2 || *size == 4) && chain.size() == 4) {
      symbol.is_signed = chain[3] == 'S';
    }
    if (chain.starts_with("DF")) return;  // a function
    by_key[std::string(key)] = std::move(symbol);
  });
  if (!module) return std::nullopt;
  std::map<std::string, Symbol, std::less<>> by_name;
  for (auto& [key, symbol] : by_key) {
    // Bits have no address record; they are kept to be refused by name.
    const auto address = addresses.find(key);
    if ((address == addresses.end() && Reachable(symbol.space)) || by_name.contains(symbol.name)) {
      continue;
    }
    if (address != addresses.end()) symbol.address = address->second;
    by_name.emplace(symbol.name, std::move(symbol));
  }
  return Sorted(std::move(by_name));
}

// Area                                    Addr        Size        Decimal Bytes (Attributes)
// --------------------------------        ----        ----        ------- ----- ------------
// XSEG                                00001801    00000011 =          17. bytes (REL,CON,XDATA)
//
//       Value  Global                              Global Defined In Module
//       -----  --------------------------------   ------------------------
// D:   00001802  _ticks                             counter
std::optional<SymbolTable> ParseLinkerMap(std::string_view text) {
  struct Area {
    AddressSpace space = AddressSpace::kUnknown;
    bool functions = false;
    std::uint32_t end = 0;  // the address after its last byte
    std::vector<Symbol> symbols;
  };
  std::vector<Area> areas;
  std::map<std::string, std::size_t, std::less<>> area_index;  // a page break repeats the area
  Area* current = nullptr;
  bool area_line_next = false;
  ForEachLine(text, [&](std::string_view line) {
    if (line.starts_with("Area ")) {
      area_line_next = true;
      return;
    }
    if (line.starts_with("----")) return;
    if (area_line_next) {
      area_line_next = false;
      // NAME ADDR SIZE = DECIMAL. bytes (ATTRIBUTES); the absolute area's name has a space.
      std::vector<std::string_view> fields;
      for (std::string_view rest = line; !rest.empty();) {
        while (rest.starts_with(' ')) rest.remove_prefix(1);
        if (!rest.empty()) fields.push_back(Take(rest, ' '));
      }
      current = nullptr;
      if (fields.size() < 7 || fields[fields.size() - 4] != "=") return;
      std::string_view name =
          line.substr(0, static_cast<std::size_t>(fields[fields.size() - 6].data() - line.data()));
      while (name.ends_with(' ')) name.remove_suffix(1);
      const auto address = Number(fields[fields.size() - 6], 16);
      const auto size = Number(fields[fields.size() - 5], 16);
      if (!address || !size) return;
      if (const auto known = area_index.find(name); known != area_index.end()) {
        current = &areas[known->second];
        return;
      }
      Area area;
      area.end = *address + *size;
      const std::size_t open = line.rfind('(');
      const std::string_view attributes = open == std::string_view::npos ? "" : line.substr(open);
      if (attributes.find("XDATA") != std::string_view::npos) {
        area.space = AddressSpace::kExternalRam;
      } else if (attributes.find("CODE") != std::string_view::npos) {
        // Of the code areas only CONST holds variables; the others' symbols are functions.
        area.space = AddressSpace::kCode;
        area.functions = name != "CONST";
      } else if (attributes.find("ABS") == std::string_view::npos) {
        area.space = AddressSpace::kInternalRam;
      }
      area_index.emplace(name, areas.size());
      current = &areas.emplace_back(std::move(area));
      return;
    }
    if (current == nullptr) return;
    std::string_view rest = line;
    // An optional "C:" or "D:" marks the space; the area's attributes say it for every line.
    if (rest.size() > 2 && rest[1] == ':') rest.remove_prefix(2);
    while (rest.starts_with(' ')) rest.remove_prefix(1);
    const auto address = Number(Take(rest, ' '), 16);
    while (rest.starts_with(' ')) rest.remove_prefix(1);
    const std::string_view symbol = Take(rest, ' ');
    // The compiler's own symbols ("__name") end the size of the one before them.
    if (!address || !symbol.starts_with('_')) return;
    Symbol& added = current->symbols.emplace_back();
    added.name = symbol.substr(1);
    added.address = *address;
    added.space = current->space;
  });
  if (areas.empty()) return std::nullopt;
  std::map<std::string, Symbol, std::less<>> by_name;
  for (Area& area : areas) {
    std::stable_sort(area.symbols.begin(), area.symbols.end(),
                     [](const Symbol& a, const Symbol& b) { return a.address < b.address; });
    for (std::size_t i = 0; i < area.symbols.size(); ++i) {
      Symbol& symbol = area.symbols[i];
      const std::uint32_t next = i + 1 < area.symbols.size() ? area.symbols[i + 1].address
                                                             : std::max(area.end, symbol.address);
      symbol.size = next - symbol.address;
      // "__name", the runtime library's own, is "_name" in C.
      if (area.functions || symbol.name.empty() || symbol.name.starts_with('_')) continue;
      by_name.emplace(symbol.name, std::move(symbol));
    }
  }
  return Sorted(std::move(by_name));
}

std::optional<SymbolTable> ParseSymbolFile(std::string_view text) {
  if (auto table = ParseDebugFile(text)) return table;
  return ParseLinkerMap(text);
}

}  // namespace wiremon
