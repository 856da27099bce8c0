// wiremon for Windows: shows a window of Korvo controller memory and the temperature it holds,
// read live through the vendor's legacy host driver or through libusb (a board bound to WinUSB,
// libusbK or UsbDK); with arguments, also --print, --log and the rest.

#include <windows.h>

#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "Unit1.h"
#include "combined_host_driver.h"
#include "console.h"
#include "controller_reader.h"
#include "libusb_host_driver.h"
#include "program.h"
#include "win32_host_driver.h"
#include "windows_arguments.h"
#include "windows_text.h"

namespace {

// Whether a carried image is named exactly `name`, case included: FindResourceExW ignores case.
bool CarriesExactly(const std::wstring& name) {
  struct Search {
    const std::wstring& name;
    bool found = false;
  } search{name};
  EnumResourceNamesW(
      nullptr, L"FILE",
      [](HMODULE, LPCWSTR, LPWSTR candidate, LONG_PTR context) -> BOOL {
        auto& search = *reinterpret_cast<Search*>(context);
        search.found = !IS_INTRESOURCE(candidate) && search.name == candidate;
        return !search.found;
      },
      reinterpret_cast<LONG_PTR>(&search));
  return search.found;
}

// A carried image among the program's resources: type "FILE", in German. Resources stay mapped
// for the life of the program.
std::optional<std::string_view> CarriedImageBytes(std::string_view name) {
  const std::wstring wide_name = WideText(name);
  if (!CarriesExactly(wide_name)) return std::nullopt;
  const HRSRC found =
      FindResourceExW(nullptr, L"FILE", wide_name.c_str(), MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN));
  if (found == nullptr) return std::nullopt;
  const HGLOBAL loaded = LoadResource(nullptr, found);
  const void* const bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return std::nullopt;
  return std::string_view(static_cast<const char*>(bytes), SizeofResource(nullptr, found));
}

// Standard error as a stream whose every flush writes what it holds, as the console unit does.
class StandardErrorBuffer final : public std::stringbuf {
 protected:
  int sync() override {
    WriteStandardError(str());
    str("");
    return 0;
  }
};

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  try {
    StandardErrorBuffer hints_buffer;
    std::ostream hints(&hints_buffer);
    wiremon::Win32HostDriver legacy;
    wiremon::LibusbHostDriver libusb(hints);
    wiremon::CombinedHostDriver driver(legacy, libusb);
    wiremon::ControllerReader reader(driver, wiremon::kDevicePath);
    const wiremon::Start start =
        wiremon::StartProgram(windows_arguments(), reader, {}, &CarriedImageBytes);
    if (!start.open_window) return start.exit_code;
    TForm1 Form1(instance, reader, start.log.get(), start.watch);
    ShowWindow(Form1.Handle(), show);  // returns the previous visibility, not success
    if (start.load) {
      Form1.ShowLoading();
      if (const int loaded = start.load(); loaded != 0) return loaded;
    }
    return RunMessageLoop(Form1);
  } catch (...) {
    return 1;  // Windows refused the window; a program without a console has nowhere to say so
  }
}
