/*
 * Sends each open to one or both of two drivers by the look of the path, and remembers which was
 * tried last, while listing, ticks and device changes go to both.
 */
#include "combined_host_driver.h"

namespace wiremon {

OpenResult CombinedHostDriver::Open(const std::string& path) {
  return OpenThrough(path, &HostDriver::Open);
}

OpenResult CombinedHostDriver::OpenForWriting(const std::string& path) {
  return OpenThrough(path, &HostDriver::OpenForWriting);
}

OpenResult CombinedHostDriver::OpenThrough(const std::string& path,
                                           OpenResult (HostDriver::*open)(const std::string&)) {
  tried_first_ = path.starts_with(R"(\\)");
  if (tried_first_) {
    // Set before the open, so that even after a failure current_ is the driver tried last.
    current_ = &first_;
    const OpenResult result = (first_.*open)(path);
    // Only an absent device moves on to the second driver; a refused or busy one is the final
    // answer.
    if (result != OpenResult::kAbsent) return result;
  }
  current_ = &second_;
  return (second_.*open)(path);
}

std::vector<AttachedBoard> CombinedHostDriver::ListBoards(
    const std::function<bool(korvo::UsbId)>& wanted) {
  std::vector<AttachedBoard> boards = first_.ListBoards(wanted);
  std::vector<AttachedBoard> more = second_.ListBoards(wanted);
  boards.insert(boards.end(), more.begin(), more.end());
  return boards;
}

void CombinedHostDriver::BeginTick() {
  first_.BeginTick();
  second_.BeginTick();
}

bool CombinedHostDriver::KnowsNoDevice() const {
  return second_.KnowsNoDevice() && (!tried_first_ || first_.KnowsNoDevice());
}

void CombinedHostDriver::DevicesChanged() {
  first_.DevicesChanged();
  second_.DevicesChanged();
}

}  // namespace wiremon
