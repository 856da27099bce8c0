/*
 * Turns the text of --device into a selector, filters the attached boards through it and words the
 * outcome for the user. ParseBoardSelector yields the selector, ChooseDevice runs Matches on each
 * board, and Matches asks Wanted where the USB ID decides. No state is kept between calls. An
 * absent selector is a case of its own: it stands for the known IDs, or for a board whose ID the
 * driver cannot tell.
 */
#include "device_choice.h"

#include <charconv>
#include <cstdio>

namespace wiremon {
namespace {

// Exactly `digits` characters of `base` digits (up to `digits` when `up_to`); nothing otherwise.
std::optional<unsigned> Number(std::string_view text, int base, std::size_t digits, bool up_to) {
  // The length is checked before parsing: "547" is refused where exactly four digits are due,
  // while "4" passes as up to three.
  if (text.empty() || text.size() > digits || (!up_to && text.size() != digits))
    return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // from_chars stops at the first character that is no digit of the base, so without the end check
  // "12x4" would pass as 12.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool Known(korvo::UsbId id) {
  for (const korvo::UsbId known : korvo::kKnownUsbIds) {
    if (known == id) return true;
  }
  return false;
}

}  // namespace

std::optional<BoardSelector> ParseBoardSelector(std::string_view text) {
  // Tested before the colon is looked for, since a path may contain one itself.
  if (text.starts_with(R"(\\)")) return BoardSelector{std::string(text)};
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view first = text.substr(0, colon);
  const std::string_view second = text.substr(colon + 1);
  // An ID needs exactly four digits in each half and a bus or address has at most three, so no
  // text fits both forms: "0547:2131" is an ID, "001:004" a place and "0547:004" neither.
  const auto vendor = Number(first, 16, 4, false);
  const auto product = Number(second, 16, 4, false);
  if (vendor && product) {
    return BoardSelector{
        korvo::UsbId{static_cast<std::uint16_t>(*vendor), static_cast<std::uint16_t>(*product)}};
  }
  const auto bus = Number(first, 10, 3, true);
  const auto address = Number(second, 10, 3, true);
  if (bus && address) return BoardSelector{BusAddress{*bus, *address}};
  return std::nullopt;
}

std::string UsbIdText(korvo::UsbId id) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x:%04x", id.vendor, id.product);
  return text;
}

std::string BusAddressText(BusAddress place) {
  char text[32];
  std::snprintf(text, sizeof text, "%03u:%03u", place.bus, place.address);
  return text;
}

// A device path lets every ID pass here, as a bus and address does; only Matches, which has the
// board's place, can compare those.
bool Wanted(const std::optional<BoardSelector>& selector, korvo::UsbId id) {
  if (!selector) return Known(id);
  if (const auto* wanted = std::get_if<korvo::UsbId>(&*selector)) return *wanted == id;
  return true;  // a place names the board whatever its IDs
}

bool Matches(const std::optional<BoardSelector>& selector, const AttachedBoard& board) {
  if (selector) {
    if (const auto* place = std::get_if<BusAddress>(&*selector)) {
      // Compared as text: a selector given as "1:4" becomes "001:004" and so equals the place in
      // its padded form.
      return board.place == BusAddressText(*place);
    }
    if (const auto* path = std::get_if<std::string>(&*selector)) return board.place == *path;
  }
  // Reached without a selector or with a USB ID. A board of unknown ID cannot meet a requested ID,
  // but matches when nothing was requested.
  return board.id ? Wanted(selector, *board.id) : !selector;
}

std::string BoardName(const AttachedBoard& board) {
  return board.id ? UsbIdText(*board.id) + " at " + board.place : board.place;
}

std::string BoardListText(const std::vector<AttachedBoard>& boards) {
  if (boards.empty()) return "no board attached " + DefaultSearchText() + "\n";
  std::string text;
  for (const AttachedBoard& board : boards) {
    text += BoardName(board) + (board.accessible ? ": can be opened\n" : ": access refused\n");
  }
  return text;
}

std::string NoBoardText(const std::optional<BoardSelector>& selector, std::string_view consequence) {
  std::string text = "wiremon: no board ";
  if (!selector) {
    text += DefaultSearchText();
  } else if (const auto* id = std::get_if<korvo::UsbId>(&*selector)) {
    text += "with USB ID " + UsbIdText(*id);
  } else if (const auto* place = std::get_if<BusAddress>(&*selector)) {
    text += "at " + BusAddressText(*place);
  } else {
    text += "at " + std::get<std::string>(*selector);
  }
  if (!consequence.empty()) text += "; " + std::string(consequence);
  return text + "\n";
}

std::string AccessRefusedText(const std::string& board_name) {
  return "wiremon: the system refused access to the board " + board_name + "; " + AccessHint() +
         " (wiremon --list shows which boards may be opened)\n";
}

DeviceChoice ChooseDevice(const std::optional<BoardSelector>& selector,
                          const std::vector<AttachedBoard>& attached) {
  DeviceChoice choice;
  for (const AttachedBoard& board : attached) {
    if (Matches(selector, board)) choice.matching.push_back(board);
  }
  // Leaves `kind` at kNone; front() below needs at least one element.
  if (choice.matching.empty()) return choice;
  choice.board = choice.matching.front();
  choice.kind =
      choice.matching.size() == 1 ? DeviceChoice::Kind::kChosen : DeviceChoice::Kind::kSeveral;
  return choice;
}

std::string SeveralBoardsText(const std::vector<AttachedBoard>& matching) {
  std::string text = "wiremon: " + std::to_string(matching.size()) +
                     " boards match, so nothing was sent; choose one with --device:\n";
  for (const AttachedBoard& board : matching) {
    // The place is offered rather than the ID, because two boards of the same type share an ID and
    // would match together again.
    text += "  --device " + board.place;
    if (board.id) text += "  (" + UsbIdText(*board.id) + ")";
    text += "\n";
  }
  return text;
}

std::string FirstOfSeveralText(const DeviceChoice& choice) {
  return "wiremon: " + std::to_string(choice.matching.size()) + " boards match; using the first, " +
         BoardName(choice.board) + " (--device chooses another)\n";
}

}  // namespace wiremon
