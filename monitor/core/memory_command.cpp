/*
 * Reads or writes controller memory and holds or releases the CPU, one command per run. A read
 * opens the driver directly and sends its bytes to a file or, as a hex dump, to standard output.
 * The other commands first find the CPU control register of the PROM type and then work on a board
 * held for writing. All transfers go through one routine that splits them into pieces, and a piece
 * that fails ends the command with the address where that piece began.
 */
#include "memory_command.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include "board_session.h"
#include "console.h"
#include "controller_reader.h"
#include "load_command.h"
#include "program.h"

namespace wiremon {
namespace {

constexpr char kNothingSent[] = "nothing was sent";

// The buffer fits "0x" and up to five digits, enough for the 16-bit addresses and the bytes shown
// here.
std::string Hex(unsigned value, int digits) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// Moves `data` at `address` in pieces of at most the driver's size; the address of the piece
// that failed, or nothing.
std::optional<std::uint16_t> MoveAll(HostDriver& driver, std::uint8_t direction,
                                     std::uint16_t address, std::span<std::uint8_t> data) {
  // At least 1, because a step of 0 would keep the loop below from ever advancing.
  const std::size_t limit = std::max<std::size_t>(1, driver.MaxMemoryPiece());
  // With a limit of 64, 150 bytes at 0x1000 go as 64, 64 and 22 bytes at 0x1000, 0x1040 and
  // 0x1080.
  for (std::size_t at = 0; at < data.size(); at += limit) {
    const std::span<std::uint8_t> piece = data.subspan(at, std::min(limit, data.size() - at));
    const auto piece_address = static_cast<std::uint16_t>(address + at);
    // The same request serves both ways; `direction` alone decides whether `piece` is filled or
    // sent.
    const VendorRequestRecord record{.request = kReadMemoryRequest,
                                     .value = piece_address,
                                     .index = 0,
                                     .length = static_cast<std::uint16_t>(piece.size()),
                                     .direction = direction,
                                     .data = 0};
    // Stops at the first failure. Pieces before it have already been moved and are not undone.
    if (driver.MemoryRequest(record, piece) != RequestResult::kDone) return piece_address;
  }
  return std::nullopt;
}

// `address` is the start of the failed piece, so the byte where the transfer broke off may lie
// further on.
int Lost(std::uint16_t address, std::string_view state) {
  WriteStandardError("wiremon: the board stopped answering at " + Hex(address, 4) + "; " +
                     std::string(state) + "\n");
  return kExitBoardLost;
}

int Read(const MemoryCommand& command, HostDriver& driver, const std::optional<BoardSelector>& selector) {
  const DeviceChoice choice = ChooseDevice(selector, MatchingBoards(driver, selector));
  if (choice.kind == DeviceChoice::Kind::kNone) {
    WriteStandardError(NoBoardText(selector, "nothing was read"));
    return kExitNoBoard;
  }
  // Several matches do not stop the read: it says which board it takes and goes on.
  if (choice.kind == DeviceChoice::Kind::kSeveral) WriteStandardError(FirstOfSeveralText(choice));
  // Open is tried only on an accessible board, so the message can tell refused access from a board
  // that could not be opened.
  if (!choice.board.accessible || driver.Open(choice.board.place) != OpenResult::kOpened) {
    WriteStandardError(choice.board.accessible ? NoBoardText(selector, "nothing was read")
                                               : AccessRefusedText(BoardName(choice.board)));
    return kExitNoBoard;
  }
  // The range includes both ends, and the sum is done in size_t: 0x0000 to 0xFFFF needs 65536
  // bytes, one more than 16 bits can count.
  std::vector<std::uint8_t> bytes(std::size_t{command.range.last} - command.range.first + 1);
  const auto failed = MoveAll(driver, kDirectionToHost, command.range.first, bytes);
  // Closed before the result is looked at, so a failed read lets go of the board too.
  driver.Close();
  if (failed) return Lost(*failed, "nothing was written");
  if (!command.output) {
    const std::string failure = WriteStandardOutput(HexDump(command.range.first, bytes));
    if (failure.empty()) return 0;
    WriteStandardError("wiremon: cannot write the standard output: " + failure + "\n");
    return kExitError;
  }
  // Opening empties an existing file, so it waits until all bytes are in: a board lost during the
  // read leaves the old file as it was.
  std::ofstream file(*command.output, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered; testing the stream before that would miss a write that
  // fails late.
  file.close();
  if (file) return 0;
  WriteStandardError("wiremon: cannot write '" + *command.output + "'\n");
  return kExitError;
}

int Write(const MemoryCommand& command, HostDriver& driver, const std::optional<BoardSelector>& selector,
          std::uint16_t control) {
  // The address of the last byte, kept wider than 16 bits so that the sum cannot wrap back to 0.
  // It relies on at least one byte: 3 bytes at 0x2000 end at 0x2002.
  const unsigned last = command.address + static_cast<unsigned>(command.bytes.size()) - 1;
  // Tested before the board is taken. A plain write covering the register could stop or start the
  // CPU as a side effect.
  if (control >= command.address && control <= last) {
    WriteStandardError("wiremon: " + Hex(control, 4) +
                       " is the CPU control register: --hold and --run write it; nothing was "
                       "sent\n");
    return kExitError;
  }
  const auto held = HoldBoardForWriting(driver, selector, kNothingSent);
  if (!held) return kExitNoBoard;
  // A copy, since MoveAll takes a writable span for both directions and `command` is const.
  std::vector<std::uint8_t> bytes = command.bytes;
  if (const auto failed = MoveAll(*held, kDirectionToController, command.address, bytes)) {
    return Lost(*failed, "the write is incomplete");
  }
  // Reads the whole stretch back into a separate buffer, so the comparison is with what the board
  // returns and not with what was sent.
  std::vector<std::uint8_t> read(bytes.size());
  if (const auto failed = MoveAll(*held, kDirectionToHost, command.address, read)) {
    return Lost(*failed, "written, but not read back");
  }
  // Both buffers have the same length, so the second needs no end of its own. Only the first
  // difference is reported: offset 5 of a write at 0x2000 is shown as 0x2005.
  const auto [differs, _] = std::mismatch(read.begin(), read.end(), bytes.begin());
  if (differs != read.end()) {
    const std::size_t offset = static_cast<std::size_t>(differs - read.begin());
    WriteStandardError("wiremon: the write did not hold at " + Hex(command.address + offset, 4) +
                       ": wrote " + Hex(bytes[offset], 2) + ", read " + Hex(*differs, 2) + "\n");
    return kExitVerifyFailed;
  }
  const std::string where = bytes.size() == 1
                                ? " byte at " + Hex(command.address, 4)
                                : " bytes from " + Hex(command.address, 4) + " to " + Hex(last, 4);
  WriteStandardError("wiremon: wrote " + std::to_string(bytes.size()) + where + " of " +
                     BoardName(held->Board()) + ", read back the same\n");
  return 0;
}

// Holding and releasing differ only in the byte written to the register. It is not read back, so
// success means that the request was done.
int SetControl(bool hold, HostDriver& driver, const std::optional<BoardSelector>& selector,
               std::uint16_t control) {
  const auto held = HoldBoardForWriting(driver, selector, kNothingSent);
  if (!held) return kExitNoBoard;
  // Not const, because the one-byte span passed to MoveAll is writable.
  std::uint8_t value = hold ? kHoldInReset : kReleaseReset;
  if (const auto failed = MoveAll(*held, kDirectionToController, control, {&value, 1})) {
    return Lost(*failed, "the CPU's state is unknown");
  }
  // substr(2) drops the "0x", so a value of 0x01 is shown as 01.
  WriteStandardError("wiremon: " + BoardName(held->Board()) +
                     (hold ? ": the CPU is held in reset (" : ": the CPU runs (") +
                     Hex(control, 4) + " = " + Hex(value, 2).substr(2) + ")\n");
  return 0;
}

}  // namespace

// Lines start at `first` and are not aligned to 16: from 0x0105 they are labelled 0105, 0115 and
// so on. No bytes give an empty text.
std::string HexDump(std::uint16_t first, std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::size_t line = 0; line < bytes.size(); line += 16) {
    char field[8];
    std::snprintf(field, sizeof field, "%04X ", static_cast<unsigned>(first + line));
    text += field;
    std::string ascii;
    // Runs over all 16 columns even past the end, so the text column of a short last line stays in
    // place: with 20 bytes, the second line has 4 values and 12 blanks of three spaces.
    for (std::size_t i = line; i < line + 16; ++i) {
      if (i < bytes.size()) {
        std::snprintf(field, sizeof field, " %02X", bytes[i]);
        text += field;
        // Bytes outside printable ASCII become dots, so control characters never reach the
        // terminal from here.
        ascii += bytes[i] >= 0x20 && bytes[i] <= 0x7E ? static_cast<char>(bytes[i]) : '.';
      } else {
        text += "   ";
      }
    }
    text += "  " + ascii + "\n";
  }
  return text;
}

int RunMemoryCommand(const MemoryCommand& command, HostDriver& driver,
                     const std::optional<BoardSelector>& selector) {
  // Reads leave before the PROM type is looked at, so an unknown type does not stop them.
  if (command.kind == MemoryCommand::Kind::kRead) return Read(command, driver, selector);
  const std::uint8_t prom_type = command.prom_type.value_or(kDefaultPromType);
  std::string refusal;
  const std::optional<std::uint16_t> control = CpuControlRegister(prom_type, refusal);
  if (!control) {
    WriteStandardError(refusal);
    return kExitError;
  }
  switch (command.kind) {
    case MemoryCommand::Kind::kHold: return SetControl(true, driver, selector, *control);
    case MemoryCommand::Kind::kRun: return SetControl(false, driver, selector, *control);
    case MemoryCommand::Kind::kWrite: return Write(command, driver, selector, *control);
    // Already handled above; the case is here to name the remaining kind.
    case MemoryCommand::Kind::kRead: break;
  }
  return kExitError;
}

}  // namespace wiremon
