// wiremon: shows a window of Korvo controller memory and the temperature it holds, read live
// through the host driver.

#include <iostream>

#include "controller_reader.h"
#include "libusb_host_driver.h"
#include "monitor_app.h"

int main(int argc, char* argv[]) {
  wiremon::LibusbHostDriver driver(std::cerr);
  wiremon::ControllerReader reader(driver, wiremon::kDevicePath);
  return wiremon::RunProgram(argc, argv, reader);
}
