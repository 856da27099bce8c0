#pragma once
// Which board wiremon talks to: --device (or WIREMON_DEVICE) read, the attached boards matched
// against it, and the words that name a board, list them and say why none can be used.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host_driver.h"
#include "korvo_board.h"

namespace wiremon {

// The variable that gives --device its default.
inline constexpr char kDeviceVariable[] = "WIREMON_DEVICE";

struct BusAddress {
  unsigned bus = 0;
  unsigned address = 0;
  bool operator==(const BusAddress&) const = default;
};

// What --device names: a USB ID, a bus and address, or a device path.
using BoardSelector = std::variant<korvo::UsbId, BusAddress, std::string>;

// "VID:PID" (four hexadecimal digits each), "BUS:ADDRESS" (one to three decimal digits each) or
// a device path (beginning with two backslashes); nothing for anything else.
std::optional<BoardSelector> ParseBoardSelector(std::string_view text);

// "0547:2131", as lsusb prints a USB ID.
std::string UsbIdText(korvo::UsbId id);
// "001:004", as lsusb prints a bus and an address.
std::string BusAddressText(BusAddress place);

// Whether `board` is one that `selector` names; without a selector, whether it has one of the known IDs.
bool Matches(const std::optional<BoardSelector>& selector, const AttachedBoard& board);
// Whether a board of this ID is one wiremon would talk to under `selector`.
bool Wanted(const std::optional<BoardSelector>& selector, korvo::UsbId id);

// The board as the user sees it: "0547:2131 at 001:004", or the device path.
std::string BoardName(const AttachedBoard& board);

// What --list prints: one line a board, or one line saying that none is attached.
std::string BoardListText(const std::vector<AttachedBoard>& boards);

// What is looked for without --device: "with USB ID 0547:2131" where boards are
// found by their IDs, "at \\.\korvo-0" where by the host driver's device path.
std::string DefaultSearchText();

// The line for no board that `selector` names (or none found without one), with `consequence` (as
// "nothing was loaded") when not empty, ending in "\n".
std::string NoBoardText(const std::optional<BoardSelector>& selector, std::string_view consequence);
// The line for a board this user may not open, and how to get access, ending in "\n".
std::string AccessRefusedText(const std::string& board_name);
// How to get access on this platform: "install the korvo-tools package or its udev rule ..."
std::string AccessHint();

// The outcome of choosing a board among the attached ones.
struct DeviceChoice {
  enum class Kind {
    kChosen,   // `board` is the one
    kNone,     // no board matches
    kSeveral,  // `matching` holds them all; `board` is the first
  } kind = Kind::kNone;
  AttachedBoard board;
  std::vector<AttachedBoard> matching;
};

DeviceChoice ChooseDevice(const std::optional<BoardSelector>& selector,
                          const std::vector<AttachedBoard>& attached);

// For a command that writes: the lines refusing to choose among `matching`, naming the --device
// that picks each.
std::string SeveralBoardsText(const std::vector<AttachedBoard>& matching);
// For the window, --print and --log: the line naming the first of several that they read.
std::string FirstOfSeveralText(const DeviceChoice& choice);

}  // namespace wiremon
