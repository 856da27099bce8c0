#pragma once
// The stand-in board driver seen from a test: its memory set, its log of the board device's
// opens, requests and closes taken as text, and the board pulled and plugged in again by stopping
// and starting its service.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace wiremon::standin {

// The kernel service that with_standin installs.
inline constexpr char kServiceName[] = "korvostandin";

// Stores `bytes` from `address` on. False when the control device cannot be reached or the bytes
// do not end within the 64 KiB memory.
bool WriteMemory(std::uint16_t address, std::span<const std::uint8_t> bytes);

// The events logged since the last take, one line each, and the log starts again empty:
//   open SHARE ACCESS                      as 0x and 8 hexadecimal digits; ACCESS "-" when the
//                                          system did not pass it (Wine does not)
//   read ADDRESS BYTE                      a read answered: four and two hexadecimal digits
//   write ADDRESS BYTE                     a write stored (the byte as sent)
//   refused CODE IN OUT STATUS RECORD...   any other request, the record bytes that came with it
//   close
//   cancelled                              a held request cancelled
//   lost COUNT                             last, when events found the log full
// Nothing when the control device cannot be reached.
std::optional<std::vector<std::string>> TakeLog();

// `count` bytes of memory from `address` on, through the board's device, one read request each
// (they appear in the log). Nothing when the board does not answer.
std::optional<std::vector<std::uint8_t>> ReadMemory(std::uint16_t address, std::size_t count);

// How the board treats the loader's writes from now on (see standin_faults): the byte written
// to `corrupt_address` stored with its lowest bit flipped, every write after `vanish_after`
// (0: never) failing, each write answered after `delay_us`. False when the control device
// cannot be reached.
bool SetFaults(std::optional<std::uint16_t> corrupt_address, std::uint32_t vanish_after,
               std::uint32_t delay_us);

// Has every later board request answered `delay_ms` after it arrives, or with kHold held until it
// is cancelled; 0 answers at once. False when the control device cannot be reached.
inline constexpr std::uint32_t kHold = 0xFFFFFFFF;
bool SetDelay(std::uint32_t delay_ms);

// Stops the service (the board pulled) or starts it (plugged in) and waits until it has stopped or
// runs, then tells every window of the changed devices (WM_DEVICECHANGE, DBT_DEVNODES_CHANGED) as
// Windows would; false when that does not happen within 60 s.
bool Pull();
bool Plug();

}  // namespace wiremon::standin
