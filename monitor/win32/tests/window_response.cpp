// Measures how a running wiremon's window responds, from outside its process: for SECONDS it
// sends the window an empty message (WM_NULL) every 5 ms and times how long each takes to be
// handled; then it asks the window to close (WM_CLOSE) and times until the program has ended.
// Prints
//   response max MS mean MS messages N
//   window gone MS    after the close request
//   close MS          when the program had ended
// Exit code 1 when there is no wiremon window, or the program does not end within 30 s.
// Usage: window_response SECONDS

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

double Now(LARGE_INTEGER frequency) {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc == 2 ? std::atof(argv[1]) : 0;
  if (seconds <= 0) {
    std::fputs("usage: window_response SECONDS\n", stderr);
    return 2;
  }
  const HWND window = FindWindowW(L"TForm1", nullptr);
  DWORD process_id = 0;
  if (window == nullptr || GetWindowThreadProcessId(window, &process_id) == 0) {
    std::fputs("window_response: no wiremon window\n", stderr);
    return 1;
  }
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, process_id);
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);

  double longest = 0, total = 0;
  long messages = 0;
  const double end = Now(frequency) + seconds * 1000;
  while (Now(frequency) < end) {
    const double sent = Now(frequency);
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result)) {
      std::fputs("window_response: the window did not answer within 30 s\n", stderr);
      return 1;
    }
    const double took = Now(frequency) - sent;
    longest = std::max(longest, took);
    total += took;
    ++messages;
    Sleep(5);
  }
  std::printf("response max %.1f mean %.2f messages %ld\n", longest, total / messages, messages);

  const double asked = Now(frequency);
  PostMessageW(window, WM_CLOSE, 0, 0);
  while (IsWindow(window) && Now(frequency) - asked < 30000) Sleep(1);
  std::printf("window gone %.1f\n", Now(frequency) - asked);
  if (process == nullptr || WaitForSingleObject(process, 30000) != WAIT_OBJECT_0) {
    std::fputs("window_response: the program did not end within 30 s of the close request\n",
               stderr);
    return 1;
  }
  std::printf("close %.1f\n", Now(frequency) - asked);
  return 0;
}
