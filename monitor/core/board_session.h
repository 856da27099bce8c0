#pragma once
// The board a command uses, chosen among the attached ones: a command that writes holds it for
// itself from the choice to its end; one that reads takes the first of several and names it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "device_choice.h"
#include "host_driver.h"

namespace wiremon {

// The board opened for writing, as a driver whose Open of that board's place succeeds at once
// and whose Close leaves it open: the load and the memory commands open and close it as they
// would any device, and no other program writes in between. Closed when this ends.
class HeldBoard final : public ImmediateDriver {
 public:
  HeldBoard(HostDriver& driver, AttachedBoard board) : driver_(driver), board_(std::move(board)) {}
  HeldBoard(const HeldBoard&) = delete;
  HeldBoard& operator=(const HeldBoard&) = delete;
  ~HeldBoard() override { driver_.Close(); }

  const AttachedBoard& Board() const { return board_; }

  OpenResult Open(const std::string& path) override {
    return path == board_.place ? OpenResult::kOpened : OpenResult::kAbsent;
  }
  void Close() override {}
  [[nodiscard]] RequestResult Answer(const VendorRequestRecord& record,
                                     OutputBuffer& output) override {
    return driver_.Request(record, output);
  }
  std::size_t MaxMemoryPiece() const override { return driver_.MaxMemoryPiece(); }
  void StartMemoryRequest(VendorRequestRecord record, std::span<std::uint8_t> data) override {
    EndAtOnce(driver_.MemoryRequest(record, data));
  }

 private:
  HostDriver& driver_;
  const AttachedBoard board_;
};

// The selector from --device, else from WIREMON_DEVICE's `variable` value (may be null or empty);
// `error` says why neither could be read.
std::optional<BoardSelector> BoardSelectorFrom(const std::optional<std::string>& option,
                                         const char* variable, std::string& error);

// The attached boards that `selector` names (the known IDs without it), in the driver's order.
std::vector<AttachedBoard> MatchingBoards(HostDriver& driver,
                                          const std::optional<BoardSelector>& selector);

// For a command that writes: the one board that `selector` names, open for writing; otherwise
// nothing, with the line why on standard error (no board, several, access refused, board busy),
// each ending in `consequence` (as "nothing was loaded").
std::unique_ptr<HeldBoard> HoldBoardForWriting(HostDriver& driver,
                                               const std::optional<BoardSelector>& selector,
                                               std::string_view consequence);

// For a command that reads: the path to open (`selector` as the driver takes it, or `default_path`
// without one), after a line on standard error naming the board read when several match.
// `found` tells whether any board matches.
std::string PathForReading(HostDriver& driver, const std::optional<BoardSelector>& selector,
                           const std::string& default_path, bool& found);

}  // namespace wiremon
