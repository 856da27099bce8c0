/*
 * Reads a watch list one memory request at a time without blocking. Start makes the plan and sends
 * the first piece, Advance stores what each ended piece read and sends the next, and End closes
 * the device and assembles the readings. next_piece_ doubles as the running flag: at plan_.size()
 * no tick runs. ReadWatch drives the same steps in a waiting loop.
 */
#include "watch_read.h"

#include <algorithm>
#include <utility>

namespace wiremon {

WatchRun::WatchRun(ControllerReader& reader, std::span<const WatchedValue> values,
                   SteadyClock steady_clock)
    : reader_(reader), values_(values), steady_clock_(steady_clock) {}

bool WatchRun::Start() {
  // A request's length is 16 bits.
  plan_ = ReadPlan(values_, std::min<std::size_t>(reader_.Driver().MaxMemoryPiece(), 0xFFFF));
  // Emptied for every tick, so a piece that is never reached counts as unanswered instead of
  // keeping the last tick's bytes.
  pieces_.assign(plan_.size(), std::nullopt);
  reader_.BeginTick();
  if (plan_.empty() || !reader_.OpenForRead()) {
    next_piece_ = plan_.size();
    readings_ = Assemble(values_, plan_, pieces_);
    return true;
  }
  next_piece_ = 0;
  StartPiece();
  return Advance();
}

bool WatchRun::Continue() { return Running() && Advance(); }

void WatchRun::Cancel() {
  if (!Running()) return;
  reader_.Driver().CancelRequest();
  reader_.Driver().Close();
  next_piece_ = plan_.size();
}

void WatchRun::StartPiece() {
  const ReadPiece& piece = plan_[next_piece_];
  // Advance moves the buffer away after a good read, so it is sized anew here, before the request
  // that fills it.
  bytes_.assign(piece.size, kNoDeviceByte);
  read_deadline_ = ReadDeadlineAfter(steady_clock_());
  reader_.Driver().StartMemoryRequest({.request = kReadMemoryRequest,
                                       .value = piece.address,
                                       .index = 0,
                                       .length = static_cast<std::uint16_t>(piece.size),
                                       .direction = kDirectionToHost,
                                       .data = 0},
                                      bytes_);
}

bool WatchRun::Advance() {
  // Loops because a request may already have ended when the next look comes; while one is still in
  // flight the caller gets false and waits.
  while (const std::optional<RequestResult> result = reader_.Driver().MemoryRequestEnded()) {
    if (*result == RequestResult::kDone) pieces_[next_piece_] = std::move(bytes_);
    if (*result == RequestResult::kTimedOut || next_piece_ + 1 == plan_.size()) return End();
    ++next_piece_;
    StartPiece();
  }
  return false;
}

bool WatchRun::End() {
  reader_.Driver().Close();
  next_piece_ = plan_.size();
  readings_ = Assemble(values_, plan_, pieces_);
  return true;
}

WatchReadings ReadWatch(HostDriver& driver, const std::string& path,
                        std::span<const WatchedValue> values) {
  ControllerReader reader(driver, path);
  WatchRun run(reader, values);
  bool ended = run.Start();
  while (!ended) {
    driver.WaitForEvents(run.ReadDeadline());
    ended = run.Continue();
  }
  return run.Readings();
}

}  // namespace wiremon
