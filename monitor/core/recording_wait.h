#pragma once
// The system's side of a recording: its steady clock, and the requests to stop it, which the
// object takes over for its life: SIGINT, SIGTERM and SIGHUP; on Windows a console's Ctrl+C,
// Ctrl+Break and close.

#include <memory>

#include "recording.h"

namespace wiremon {

class SystemRecordingWait final : public RecordingWait {
 public:
  // One at a time.
  SystemRecordingWait();
  SystemRecordingWait(const SystemRecordingWait&) = delete;
  SystemRecordingWait& operator=(const SystemRecordingWait&) = delete;
  // Gives the requests to stop back to what handled them before.
  ~SystemRecordingWait();

  void WaitUntil(Clock::time_point deadline, std::optional<WaitSource> events) override;
  bool StopRequested() override;

 private:
  struct Handlers;
  std::unique_ptr<Handlers> handlers_;
};

}  // namespace wiremon
