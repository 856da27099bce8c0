// The cost of one tick of wiremon's Win32 window without the device: the window's timer handler
// with its control updates, against a driver that answers from memory at once. Run through
// bench/monitor_bench, under Wine on a virtual display.

#include <windows.h>

#include <cstdio>

#include "Unit1.h"
#include "tick_timing.h"

using wiremon::bench::MemoryDriver;
using wiremon::bench::MicrosecondsPerTick;

int main() {
  MemoryDriver driver;
  wiremon::ControllerReader reader(driver, wiremon::kDevicePath);
  TForm1 form(GetModuleHandleW(nullptr), reader);
  ShowWindow(form.Handle(), SW_SHOWNORMAL);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);

  // No messages are dispatched while timing: Timer1's own ticks wait, as during a real poll.
  const double steady = MicrosecondsPerTick(20000, [&](int) { form.Timer1Timer(); });
  const double changing = MicrosecondsPerTick(20000, [&](int tick) {
    driver.Vary(tick);
    form.Timer1Timer();
  });
  std::printf("Win32 timer handler, bytes unchanged between ticks:   %8.2f us/tick\n", steady);
  std::printf("Win32 timer handler, every byte changes every tick:   %8.2f us/tick\n", changing);
  return 0;
}
