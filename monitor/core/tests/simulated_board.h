#pragma once
// The board that the monitor's test doubles and benchmarks answer from: the controller's 64 KiB of
// memory as its boot core serves the memory request 0xA0, without a transport. Each double wraps
// it in its own: SimulatedController as a HostDriver, fake_libusb_board behind libusb's calls, the
// benchmarks' MemoryDriver answering at once. Header only, as the preloaded fake board links
// nothing of the monitor.
//
// The boot core answers 0xA0 whether the CPU runs or is held in reset. The CPU control register
// (0x7F92; 0xE600 for PROM type C2) is a byte of that memory like any other: 01 written holds the
// CPU, 00 releases it, and a read gives back what was written. No CPU runs here, so holding or
// releasing it changes no other byte.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace wiremon {

inline constexpr std::size_t kBoardMemorySize = 0x10000;
// The board's own: the doubles do not take the monitor's constant, so a wrong one shows in tests.
inline constexpr std::uint8_t kBoardMemoryRequest = 0xA0;

enum class BoardAccess { kRead, kWrite };

// One board as a request meets it: its memory, kept where the double keeps it (an array of its
// own, or a file that every program having the board maps), and its fault.
struct SimulatedBoard {
  std::span<std::uint8_t, kBoardMemorySize> memory;
  // A byte written here is stored with its lowest bit flipped.
  std::optional<std::uint16_t> corrupt_address{};

  // Serves `request` for the bytes of `data` from `address` on: reads them into `data`, or
  // writes `data` into memory. False, with nothing moved, for another request than 0xA0 or bytes
  // past the end of memory.
  [[nodiscard]] bool Serve(std::uint8_t request, std::uint16_t address, BoardAccess access,
                           std::span<std::uint8_t> data) const {
    if (request != kBoardMemoryRequest || address + data.size() > memory.size()) return false;
    const auto at = memory.subspan(address, data.size());
    if (access == BoardAccess::kRead) {
      std::ranges::copy(at, data.begin());
      return true;
    }
    std::ranges::copy(data, at.begin());
    if (corrupt_address && *corrupt_address >= address &&
        *corrupt_address < address + data.size()) {
      memory[*corrupt_address] ^= 0x01;
    }
    return true;
  }
};

}  // namespace wiremon
