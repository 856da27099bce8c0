// Controls the stand-in board driver from a test script:
//   standin_control write ADDRESS BYTE...   stores the bytes (hexadecimal) from ADDRESS on
//   standin_control fill BYTE               sets all 64 KiB to BYTE
//   standin_control delay MS | hold      answers every later read after MS milliseconds, or
//                                          holds it until it is cancelled (delay 0: at once)
//   standin_control log                     prints the log taken (see TakeLog) and empties it
//   standin_control faults CORRUPT VANISH DELAY
//                                           how writes go (see SetFaults): CORRUPT an address
//                                           (hexadecimal) or "-", VANISH and DELAY (in
//                                           microseconds) decimal, 0 for none
//   standin_control dump ADDRESS COUNT      prints COUNT bytes (decimal) of memory from ADDRESS on
//                                           (hexadecimal), one a line, as the board's reads see
//                                           them (they go into the log)
//   standin_control pull | plug             stops or starts the driver's service, and waits
// Exit code 0 when done, 1 when the driver could not do it, 2 for a wrong command line.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "standin_client.h"
#include "standin_protocol.h"

namespace {

std::optional<unsigned long> Hex(const char* text, unsigned long limit) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 16);
  if (!*text || *end || value > limit) return std::nullopt;
  return value;
}

int Usage() {
  std::fputs("usage: standin_control write ADDRESS BYTE... | fill BYTE | delay MS | hold | log |\n"
             "       pull | plug | faults CORRUPT VANISH DELAY | dump ADDRESS COUNT\n",
             stderr);
  return 2;
}

int Done(bool done, const char* what) {
  if (done) return 0;
  std::fprintf(stderr, "standin_control: %s failed\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  namespace standin = wiremon::standin;
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "write" && argc >= 4) {
    const auto address = Hex(argv[2], 0xFFFF);
    std::vector<std::uint8_t> bytes;
    for (int i = 3; i < argc; ++i) {
      const auto byte = Hex(argv[i], 0xFF);
      if (!byte) return Usage();
      bytes.push_back(static_cast<std::uint8_t>(*byte));
    }
    if (!address) return Usage();
    return Done(standin::WriteMemory(static_cast<std::uint16_t>(*address), bytes), "write");
  }
  if (command == "fill" && argc == 3) {
    const auto byte = Hex(argv[2], 0xFF);
    if (!byte) return Usage();
    const std::vector<std::uint8_t> bytes(STANDIN_MEMORY_SIZE, static_cast<std::uint8_t>(*byte));
    return Done(standin::WriteMemory(0, bytes), "fill");
  }
  if (command == "log" && argc == 2) {
    const auto lines = standin::TakeLog();
    if (!lines) return Done(false, "log");
    for (const auto& line : *lines) std::printf("%s\n", line.c_str());
    return 0;
  }
  if (command == "faults" && argc == 5) {
    const std::string corrupt = argv[2];
    const auto address = corrupt == "-" ? std::optional<unsigned long>() : Hex(argv[2], 0xFFFF);
    char* end = nullptr;
    const unsigned long vanish = std::strtoul(argv[3], &end, 10);
    if (*end) return Usage();
    const unsigned long delay = std::strtoul(argv[4], &end, 10);
    if (*end || (corrupt != "-" && !address)) return Usage();
    return Done(standin::SetFaults(address ? std::optional<std::uint16_t>(*address) : std::nullopt,
                                   static_cast<std::uint32_t>(vanish),
                                   static_cast<std::uint32_t>(delay)),
                "faults");
  }
  if (command == "dump" && argc == 4) {
    const auto address = Hex(argv[2], 0xFFFF);
    char* end = nullptr;
    const unsigned long count = std::strtoul(argv[3], &end, 10);
    if (!address || *end || count > STANDIN_MEMORY_SIZE - *address) return Usage();
    const auto bytes = standin::ReadMemory(static_cast<std::uint16_t>(*address), count);
    if (!bytes) return Done(false, "dump");
    for (const std::uint8_t byte : *bytes) std::printf("%02X\n", byte);
    return 0;
  }
  if (command == "delay" && argc == 3) {
    char* end = nullptr;
    const unsigned long ms = std::strtoul(argv[2], &end, 10);
    if (!*argv[2] || *end || ms >= wiremon::standin::kHold) return Usage();
    return Done(standin::SetDelay(static_cast<std::uint32_t>(ms)), "delay");
  }
  if (command == "hold" && argc == 2) return Done(standin::SetDelay(standin::kHold), "hold");
  if (command == "pull" && argc == 2) return Done(standin::Pull(), "pull");
  if (command == "plug" && argc == 2) return Done(standin::Plug(), "plug");
  return Usage();
}
