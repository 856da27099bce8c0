#include "watch_read.h"

#include <algorithm>

#include "controller_reader.h"

namespace wiremon {

WatchReadings ReadWatch(HostDriver& driver, const std::string& path,
                        std::span<const WatchedValue> values) {
  // A request's length is 16 bits.
  const std::vector<ReadPiece> plan =
      ReadPlan(values, std::min<std::size_t>(driver.MaxMemoryPiece(), 0xFFFF));
  WatchReadings pieces(plan.size());
  driver.BeginTick();
  if (driver.Open(path) == OpenResult::kOpened) {
    for (std::size_t i = 0; i < plan.size(); ++i) {
      std::vector<std::uint8_t> bytes(plan[i].size, kNoDeviceByte);
      const VendorRequestRecord record{.request = kReadMemoryRequest,
                                       .value = plan[i].address,
                                       .index = 0,
                                       .length = static_cast<std::uint16_t>(plan[i].size),
                                       .direction = kDirectionToHost,
                                       .data = 0};
      const RequestResult result = driver.MemoryRequest(record, bytes);
      if (result == RequestResult::kDone) pieces[i] = std::move(bytes);
      if (result == RequestResult::kTimedOut) break;
    }
    driver.Close();
  }
  return Assemble(values, plan, pieces);
}

}  // namespace wiremon
