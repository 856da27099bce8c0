#include <windows.h>

#include <algorithm>
#include <vector>

#include "recording_wait.h"

namespace wiremon {
namespace {

// Set by the handler, which runs on a thread of its own: a request has come.
HANDLE stop_event = nullptr;
// Set once the recording has let go of the handler: its last line is written.
HANDLE done_event = nullptr;

// How long Windows lets a handler of a console closing, a logoff or a shutdown run before it
// ends the process.
constexpr DWORD kCloseGraceMs = 5000;

BOOL WINAPI OnConsoleControl(DWORD event) {
  SetEvent(stop_event);
  // For these the process ends when the handler returns: it waits for the line being written.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    WaitForSingleObject(done_event, kCloseGraceMs);
  }
  return TRUE;
}

}  // namespace

struct SystemRecordingWait::Handlers {};

SystemRecordingWait::SystemRecordingWait() : handlers_(std::make_unique<Handlers>()) {
  // Made once for the process: a handler may still run while the object goes.
  if (stop_event == nullptr) stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (done_event == nullptr) done_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ResetEvent(stop_event);
  ResetEvent(done_event);
  SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
}

SystemRecordingWait::~SystemRecordingWait() {
  SetEvent(done_event);
  SetConsoleCtrlHandler(&OnConsoleControl, FALSE);
}

bool SystemRecordingWait::StopRequested() {
  return WaitForSingleObject(stop_event, 0) == WAIT_OBJECT_0;
}

void SystemRecordingWait::WaitUntil(Clock::time_point deadline, std::optional<WaitSource> events) {
  std::vector<HANDLE> handles = {stop_event};
  if (events) handles.push_back(reinterpret_cast<HANDLE>(events->native));
  DWORD timeout = INFINITE;
  if (deadline != Clock::time_point::max()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    timeout = static_cast<DWORD>(std::clamp<long long>(left.count(), 0, INFINITE - 1));
  }
  WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeout);
}

}  // namespace wiremon
