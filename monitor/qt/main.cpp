// wiremon: shows a window of Korvo controller memory and the temperature it holds, read live
// through the host driver.

#ifdef _WIN32
#include "win32_host_driver.h"
#else
#include <iostream>

#include "libusb_host_driver.h"
#endif

#include "controller_reader.h"
#include "monitor_app.h"

int main(int argc, char* argv[]) {
#ifdef _WIN32
  wiremon::Win32HostDriver driver;
#else
  wiremon::LibusbHostDriver driver(std::cerr);
#endif
  wiremon::ControllerReader reader(driver, wiremon::kDevicePath);
  return wiremon::RunProgram(argc, argv, reader);
}
