/*
 * Turns the user's choice of a board into something to open. A selector narrows the driver's list,
 * ChooseDevice judges what is left, and the two entry points differ in what they accept: writing
 * needs a single board and opens it here, reading only gets a path and leaves the opening to the
 * caller. Explanations go to standard error, except a bad variable, which is handed back in error.
 */
#include "board_session.h"

#include "console.h"

namespace wiremon {
namespace {

std::string SelectorPath(const BoardSelector& selector) {
  if (const auto* id = std::get_if<korvo::UsbId>(&selector)) return UsbIdText(*id);
  if (const auto* place = std::get_if<BusAddress>(&selector)) return BusAddressText(*place);
  return std::get<std::string>(selector);
}

}  // namespace

// The option wins, and the variable is then not even parsed. Nothing is returned both for no
// selector and for an unreadable one; only the latter sets error, so the caller must look at it.
std::optional<BoardSelector> BoardSelectorFrom(const std::optional<std::string>& option,
                                         const char* variable, std::string& error) {
  if (option) return ParseBoardSelector(*option);  // the command line checked it
  if (variable == nullptr || *variable == '\0') return std::nullopt;
  auto selector = ParseBoardSelector(variable);
  if (!selector) {
    error = std::string(kDeviceVariable) + "='" + variable +
            "' is not VID:PID, BUS:ADDRESS or a device path";
  }
  return selector;
}

std::vector<AttachedBoard> MatchingBoards(HostDriver& driver,
                                          const std::optional<BoardSelector>& selector) {
  // The driver's filter sees only IDs, so a selector by place or path needs the second pass over
  // the whole board. erase_if keeps the driver's order.
  std::vector<AttachedBoard> boards =
      driver.ListBoards([&](korvo::UsbId id) { return Wanted(selector, id); });
  std::erase_if(boards, [&](const AttachedBoard& board) { return !Matches(selector, board); });
  return boards;
}

std::unique_ptr<HeldBoard> HoldBoardForWriting(HostDriver& driver,
                                               const std::optional<BoardSelector>& selector,
                                               std::string_view consequence) {
  const DeviceChoice choice = ChooseDevice(selector, MatchingBoards(driver, selector));
  switch (choice.kind) {
    case DeviceChoice::Kind::kNone:
      WriteStandardError(NoBoardText(selector, consequence));
      return nullptr;
    case DeviceChoice::Kind::kSeveral:
      WriteStandardError(SeveralBoardsText(choice.matching));
      return nullptr;
    case DeviceChoice::Kind::kChosen: break;
  }
  const std::string name = BoardName(choice.board);
  // A board listed as not accessible is reported as refused without trying to open it. Opening by
  // place, not by selector, gets the very board that was chosen.
  const OpenResult opened =
      choice.board.accessible ? driver.OpenForWriting(choice.board.place) : OpenResult::kRefused;
  switch (opened) {
    // Built only after a successful open, because its destructor closes the driver.
    case OpenResult::kOpened: return std::make_unique<HeldBoard>(driver, choice.board);
    case OpenResult::kAbsent: WriteStandardError(NoBoardText(selector, consequence)); break;
    case OpenResult::kRefused: WriteStandardError(AccessRefusedText(name)); break;
    case OpenResult::kBusy:
      WriteStandardError("wiremon: board busy: another program is writing to " + name + "; " +
                         std::string(consequence) + "\n");
      break;
  }
  return nullptr;
}

std::string PathForReading(HostDriver& driver, const std::optional<BoardSelector>& selector,
                           const std::string& default_path, bool& found) {
  const DeviceChoice choice = ChooseDevice(selector, MatchingBoards(driver, selector));
  // A path is returned even when nothing matches, so found is the caller's only sign of that.
  found = choice.kind != DeviceChoice::Kind::kNone;
  if (choice.kind == DeviceChoice::Kind::kSeveral) WriteStandardError(FirstOfSeveralText(choice));
  return selector ? SelectorPath(*selector) : default_path;
}

}  // namespace wiremon
