/*
 * Acquires window classes and timers in constructors that throw when Windows refuses, and releases
 * them in the matching destructors.
 */
#include "win32_handles.h"

#include <system_error>

namespace wiremon::win32 {

void ThrowLastError(const char* call) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), call);
}

WindowClass::WindowClass(const WNDCLASSEXW& description)
    : name_(description.lpszClassName), instance_(description.hInstance) {
  // A throw here means the destructor never runs, so a class this call failed to register is not
  // unregistered.
  Checked(RegisterClassExW(&description), "RegisterClassExW");
}

WindowClass::~WindowClass() { UnregisterClassW(name_.c_str(), instance_); }

Window::~Window() {
  if (window_ != nullptr) DestroyWindow(window_);
}

Timer::Timer(HWND window, UINT_PTR id, UINT interval_ms) : window_(window), id_(id) {
  Checked(SetTimer(window, id, interval_ms, nullptr), "SetTimer");
}

Timer::~Timer() { KillTimer(window_, id_); }

}  // namespace wiremon::win32
