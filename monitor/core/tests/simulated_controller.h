#pragma once
// Test doubles for the host driver: a board simulated in memory, and a recorder of the calls that
// reach a driver.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host_driver.h"
#include "simulated_board.h"

namespace wiremon {

// The simulated board as a host driver: a request (0xA0, length 1) reads from `memory`, or writes
// into it the record's data byte (direction kDirectionToController); a memory request moves pieces
// of up to `max_piece` bytes at once.
class SimulatedController final : public ImmediateDriver {
 public:
  struct Write {
    std::uint16_t address;
    std::uint8_t byte;
    bool operator==(const Write&) const = default;
  };
  std::array<std::uint8_t, kBoardMemorySize> memory{};
  std::vector<Write> writes;  // every write served, in order, as sent
  std::optional<std::uint16_t> corrupt_address;  // as SimulatedBoard has it
  bool present = true;                    // false: Open fails, as with no board attached
  bool refused = false;  // true: Open is refused, as for a user the system denies access
  bool fail_requests = false;             // true: the board opens but every request fails
  bool stuck = false;  // true: the board opens but every request runs into the timeout
  // How long each request takes before it is answered or runs into the timeout (a real board
  // answers in about a millisecond).
  std::chrono::microseconds transfer_time{0};
  std::uint8_t second_output_byte = 0x5A; // what the driver leaves in the unused output byte
  // The most bytes one memory request moves; above 1, a request moves a piece of them at once,
  // as the libusb driver's control transfers do.
  std::size_t max_piece = 1;
  // Requests (counted from 1, as `requests` counts them) that fail as a lost transfer does; the
  // board answers those after them.
  std::vector<int> lost_requests;
  // Runs after each served request; lets a test change memory between reads.
  std::function<void(SimulatedController&)> after_request;
  int requests = 0;  // every request that reached the board, served or not
  // Runs as each tick starts.
  std::function<void()> tick_started;

  OpenResult Open(const std::string& path) override;
  [[nodiscard]] RequestResult Answer(const VendorRequestRecord& record,
                                     OutputBuffer& output) override;
  void Close() override;
  std::size_t MaxMemoryPiece() const override { return max_piece; }
  void StartMemoryRequest(VendorRequestRecord record, std::span<std::uint8_t> data) override;
  void BeginTick() override {
    if (tick_started) tick_started();
  }

 private:
  // Counts a request that reaches the board and waits its transfer time: the result when the
  // board does not serve it, nothing when it does.
  std::optional<RequestResult> Refusal();
  // Hands a request that reached the board to it, and records what it wrote: false when the
  // board refused it.
  bool Serve(std::uint8_t request, std::uint16_t address, BoardAccess access,
             std::span<std::uint8_t> data);

  bool open_ = false;
};

// Forwards every call to another driver and records it.
class RecordingDriver final : public ImmediateDriver {
 public:
  struct Call {
    enum class Kind { kOpen, kRequest, kClose } kind;
    std::string path;                                       // kOpen
    std::array<std::uint8_t, kEncodedRecordSize> record{};  // kRequest, as encoded
    bool operator==(const Call&) const = default;
  };
  static Call OpenCall(std::string path) { return {Call::Kind::kOpen, std::move(path), {}}; }
  static Call RequestCall(std::array<std::uint8_t, kEncodedRecordSize> record) {
    return {Call::Kind::kRequest, {}, record};
  }
  static Call CloseCall() { return {Call::Kind::kClose, {}, {}}; }

  explicit RecordingDriver(HostDriver& inner) : inner_(inner) {}

  OpenResult Open(const std::string& path) override;
  [[nodiscard]] RequestResult Answer(const VendorRequestRecord& record,
                                     OutputBuffer& output) override;
  void Close() override;
  void BeginTick() override { inner_.BeginTick(); }  // forwarded, not recorded

  std::vector<Call> calls;

 private:
  HostDriver& inner_;
};

// Readable test failure messages: "open <path>", "request A0 00 19 01 ...", "close".
void PrintTo(const RecordingDriver::Call& call, std::ostream* out);

}  // namespace wiremon
