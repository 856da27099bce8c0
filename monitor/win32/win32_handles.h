#pragma once
// Owners for what the window opens from Windows (window classes, windows, GDI objects, timers),
// and the check that turns a failed call into an exception carrying GetLastError's code.

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

namespace wiremon::win32 {

[[noreturn]] void ThrowLastError(const char* call);

// `result` unless it is null/zero/FALSE, which throws for `call`.
template <typename T>
T Checked(T result, const char* call) {
  if (!result) ThrowLastError(call);
  return result;
}

// A registered window class, unregistered again at the end of its life. No two owners may
// register the same class name at once.
class WindowClass {
 public:
  explicit WindowClass(const WNDCLASSEXW& description);
  WindowClass(const WindowClass&) = delete;
  WindowClass& operator=(const WindowClass&) = delete;
  ~WindowClass();

 private:
  std::wstring name_;
  HINSTANCE instance_;
};

// A window destroyed at the end of its owner's life unless Windows destroyed it first: the
// window procedure calls Forget on WM_NCDESTROY.
class Window {
 public:
  Window() = default;
  explicit Window(HWND window) : window_(window) {}
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  HWND get() const { return window_; }
  void Forget() { window_ = nullptr; }

 private:
  HWND window_ = nullptr;
};

struct GdiObjectDeleter {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDeleter>;

// A WM_TIMER source of a window; the window must outlive it.
class Timer {
 public:
  Timer(HWND window, UINT_PTR id, UINT interval_ms);
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer();

 private:
  HWND window_;
  UINT_PTR id_;
};

}  // namespace wiremon::win32
