#pragma once
// Loading firmware into the controller's RAM through the host driver: the CPU held in reset, the
// image written, read back and compared, the CPU released. The boot core answers the memory
// request 0xA0 for writes as for reads while the CPU is held.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host_driver.h"

namespace wiremon {

// The present bytes of an image, in runs of consecutive addresses, ascending, not overlapping.
struct FirmwareRun {
  std::uint16_t address = 0;
  std::vector<std::uint8_t> bytes;  // not empty, ends at 0xFFFF at the latest
};
using FirmwareRuns = std::vector<FirmwareRun>;

std::size_t ByteCount(const FirmwareRuns& runs);

inline constexpr std::uint8_t kHoldInReset = 0x01;
inline constexpr std::uint8_t kReleaseReset = 0x00;

struct LoadProgress {
  std::size_t written = 0;
  std::size_t verified = 0;
  std::size_t total = 0;  // bytes of the image; each count reaches it in turn
};

// The step of a load that a lost board stopped.
enum class LoadStep {
  kHold,     // the CPU could not be held: no image byte was sent
  kWrite,    // writing had not finished
  kVerify,   // every byte was written; reading back had not finished
  kRelease,  // every byte was written and verified; the CPU could not be released
};

struct LoadOutcome {
  enum class Kind {
    kLoaded,        // written, verified, the CPU released
    kNoBoard,       // the device could not be opened: nothing was sent
    kVerifyFailed,  // `address` held `read` instead of `written`; the CPU stays held in reset
    kBoardLost,     // a request at `address` failed or timed out twice in `step`
  } kind = Kind::kLoaded;
  LoadStep step = LoadStep::kHold;
  std::uint16_t address = 0;
  std::uint8_t written = 0;
  std::uint8_t read = 0;
};

// Opens `device_path` once for the whole load and closes it at the end, whatever the outcome:
// writes kHoldInReset to `control_register`, every run in pieces of at most
// driver.MaxMemoryPiece() bytes, reads every run back in pieces the same way and compares, and
// only when all compared equal writes kReleaseReset to `control_register`. A request that fails
// or times out is sent once more; a second failure stops the load there, as does the first
// difference. `progress` (may be empty) is called after every piece with the bytes done so far.
LoadOutcome LoadFirmware(HostDriver& driver, const std::string& device_path,
                         const FirmwareRuns& runs, std::uint16_t control_register,
                         const std::function<void(const LoadProgress&)>& progress);

}  // namespace wiremon
