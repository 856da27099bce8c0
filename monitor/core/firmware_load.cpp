/*
 * Loads an image in a fixed order: hold the CPU, write every run, read every run back, release the
 * CPU. LoadFirmware cuts the runs into pieces and passes each to Move, which makes the driver's
 * memory request and repeats it once. An early return skips the release, so unverified code is not
 * started by this function, and the OpenForLoad guard closes the device on each path after a
 * successful open.
 */
#include "firmware_load.h"

#include <algorithm>
#include <array>
#include <span>

#include "controller_reader.h"

namespace wiremon {
namespace {

// Closes the driver's device however the load ends.
class OpenForLoad {
 public:
  explicit OpenForLoad(HostDriver& driver) : driver_(driver) {}
  OpenForLoad(const OpenForLoad&) = delete;
  OpenForLoad& operator=(const OpenForLoad&) = delete;
  ~OpenForLoad() { driver_.Close(); }

 private:
  HostDriver& driver_;
};

// One piece moved, and moved again when the first request is lost: a lone failed transfer
// leaves the board as it was, and every request of a load may be repeated.
bool Move(HostDriver& driver, std::uint8_t direction, std::uint16_t address,
          std::span<std::uint8_t> data) {
  // Reads and writes share this request code; only `direction` tells them apart.
  const VendorRequestRecord record{.request = kReadMemoryRequest,
                                   .value = address,
                                   .index = 0,
                                   .length = static_cast<std::uint16_t>(data.size()),
                                   .direction = direction,
                                   .data = 0};
  for (int attempt = 0; attempt < 2; ++attempt) {
    // A timeout is treated like a failure. With a driver that keeps to its timeout, a silent board
    // costs two of them before the load gives up.
    if (driver.MemoryRequest(record, data) == RequestResult::kDone) return true;
  }
  return false;
}

LoadOutcome Lost(LoadStep step, std::uint16_t address) {
  return {.kind = LoadOutcome::Kind::kBoardLost, .step = step, .address = address};
}

}  // namespace

std::size_t ByteCount(const FirmwareRuns& runs) {
  std::size_t count = 0;
  for (const FirmwareRun& run : runs) count += run.bytes.size();
  return count;
}

LoadOutcome LoadFirmware(HostDriver& driver, const std::string& device_path,
                         const FirmwareRuns& runs, std::uint16_t control_register,
                         const std::function<void(const LoadProgress&)>& progress) {
  driver.BeginTick();  // a driver told of boards arriving takes them in first
  if (driver.Open(device_path) != OpenResult::kOpened) return {.kind = LoadOutcome::Kind::kNoBoard};
  // Created only after Open has succeeded, and lives to the end of the function, so the returns
  // below need no Close of their own.
  const OpenForLoad device(driver);

  LoadProgress done{.total = ByteCount(runs)};
  const auto report = [&] {
    if (progress) progress(done);
  };
  const auto set_control = [&](std::uint8_t value) {
    std::array<std::uint8_t, 1> byte{value};
    return Move(driver, kDirectionToController, control_register, byte);
  };
  // At least 1, because a limit of 0 would keep `at` from advancing and the loops from ending.
  const std::size_t piece_limit = std::max<std::size_t>(1, driver.MaxMemoryPiece());

  if (!set_control(kHoldInReset)) return Lost(LoadStep::kHold, control_register);
  for (const FirmwareRun& run : runs) {
    for (std::size_t at = 0; at < run.bytes.size(); at += piece_limit) {
      const std::size_t length = std::min(piece_limit, run.bytes.size() - at);
      // A copy, because the request takes a span of mutable bytes and the image is const.
      std::vector<std::uint8_t> piece(run.bytes.begin() + at, run.bytes.begin() + at + length);
      // With a limit of 64, a run of 150 bytes at 0x0100 goes out as 64 bytes at 0x0100, 64 at
      // 0x0140 and 22 at 0x0180.
      const auto address = static_cast<std::uint16_t>(run.address + at);
      if (!Move(driver, kDirectionToController, address, piece)) {
        return Lost(LoadStep::kWrite, address);
      }
      done.written += length;
      report();
    }
  }
  // One buffer serves all reads; the last piece of a run may be shorter and uses only its front.
  std::vector<std::uint8_t> piece(piece_limit);
  for (const FirmwareRun& run : runs) {
    for (std::size_t at = 0; at < run.bytes.size(); at += piece_limit) {
      const std::size_t length = std::min(piece_limit, run.bytes.size() - at);
      const auto address = static_cast<std::uint16_t>(run.address + at);
      const std::span<std::uint8_t> read(piece.data(), length);
      if (!Move(driver, kDirectionToHost, address, read)) return Lost(LoadStep::kVerify, address);
      const auto expected = run.bytes.begin() + at;
      const auto [differs, _] = std::mismatch(read.begin(), read.end(), expected);
      if (differs != read.end()) {
        // The offset is within the piece: a difference at index 5 of the piece at 0x0140 is
        // reported as 0x0145.
        const std::size_t offset = static_cast<std::size_t>(differs - read.begin());
        return {.kind = LoadOutcome::Kind::kVerifyFailed,
                .address = static_cast<std::uint16_t>(address + offset),
                .written = expected[offset],
                .read = *differs};
      }
      done.verified += length;
      report();
    }
  }
  // Reached only when all bytes compared equal.
  if (!set_control(kReleaseReset)) return Lost(LoadStep::kRelease, control_register);
  return {};
}

}  // namespace wiremon
